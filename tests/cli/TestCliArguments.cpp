/*
 * Table-driven checks of the command-line parsing helpers: the IPv4 and port parsers, the general
 * option parser with value options and flags, and the check and extraction of desktop arguments,
 * which must let the GUI library's own options through. Each test slot has a matching _data slot,
 * and QTest runs the test once for each row that slot adds. An empty string or a zero in an
 * expected column marks input that must be refused. Refusals are checked by their exact message or
 * by its prefix, in the program's own language.
 */
#include "cli/CliArguments.h"
#include "cli/CliOutput.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCliArguments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ipv4_data();
    void ipv4();
    void port_data();
    void port();
    void options_data();
    void options();
    void optionErrors_data();
    void optionErrors();
    void flags_data();
    void flags();
    void desktopArguments_data();
    void desktopArguments();
    void desktopValues_data();
    void desktopValues();
};

// Only four decimal groups of 0 to 255 pass. The shorter, single-number, hexadecimal and
// leading-zero forms that classic C address parsers read must all be refused here, as must spaces,
// signs, names and IPv6.
void TestCliArguments::ipv4_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    QTest::newRow("loopback") << u"127.0.0.1"_s << u"127.0.0.1"_s;
    QTest::newRow("any") << u"0.0.0.0"_s << u"0.0.0.0"_s;
    QTest::newRow("broadcast") << u"255.255.255.255"_s << u"255.255.255.255"_s;
    QTest::newRow("three groups") << u"1.2.3"_s << QString();
    QTest::newRow("two groups") << u"10.1"_s << QString();
    QTest::newRow("one number") << u"16909060"_s << QString();
    QTest::newRow("five groups") << u"1.2.3.4.5"_s << QString();
    QTest::newRow("group over 255") << u"1.2.3.256"_s << QString();
    QTest::newRow("leading zero") << u"010.0.0.1"_s << QString();
    QTest::newRow("hexadecimal") << u"0x7f.0.0.1"_s << QString();
    QTest::newRow("empty group") << u"1..3.4"_s << QString();
    QTest::newRow("trailing dot") << u"1.2.3.4."_s << QString();
    QTest::newRow("spaces") << u" 1.2.3.4"_s << QString();
    QTest::newRow("sign") << u"1.2.+3.4"_s << QString();
    QTest::newRow("IPv6") << u"::1"_s << QString();
    QTest::newRow("name") << u"localhost"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    // The last group is a decimal digit outside ASCII, so a parser that accepted any Unicode digit
    // would let it through.
    QTest::newRow("other digits") << u"1.2.3.\u0664"_s << QString();
}

void TestCliArguments::ipv4()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    // Result holds either a value or an error message; ok() and its bool conversion agree, and the
    // two branches below rely on that.
    const Result<QHostAddress> parsed = Cli::parseIpv4(text);
    QCOMPARE(parsed.ok(), !address.isEmpty());
    // The address is compared through toString(), so every accepted row's input must already be in
    // canonical dotted form.
    if (parsed)
        QCOMPARE(parsed->toString(), address);
    else
        QVERIFY(parsed.error().startsWith(u"Endereço IPv4 inválido: "_s));
}

void TestCliArguments::port_data()
{
    QTest::addColumn<QString>("text");
    // Port 0 is itself refused, so 0 can serve as the marker for a refused row.
    QTest::addColumn<int>("port"); // 0: refused
    QTest::newRow("lowest") << u"1"_s << 1;
    QTest::newRow("highest") << u"65535"_s << 65535;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("too high") << u"65536"_s << 0;
    // 4294967297 is 2^32 + 1, so a parser that wrapped to 32 bits would get 1, a valid port; it
    // must be refused instead.
    QTest::newRow("far too high") << u"4294967297"_s << 0;
    QTest::newRow("sign") << u"+80"_s << 0;
    QTest::newRow("space") << u" 80"_s << 0;
    QTest::newRow("letters") << u"80a"_s << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestCliArguments::port()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    const Result<quint16> parsed = Cli::parsePort(text);
    QCOMPARE(parsed.ok(), port != 0);
    if (parsed)
        QCOMPARE(int(parsed.value()), port);
    else
        QVERIFY(parsed.error().startsWith(u"Porta inválida: "_s));
}

// Repeated --to values build up in order, a value option always takes the next argument even when
// it begins with dashes, a lone "-" is a word, "--" turns everything after it into words, and for
// a single value the last occurrence counts.
void TestCliArguments::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("separate values, repeated")
        << QStringList{u"--to"_s, u"a"_s, u"--to"_s, u"b"_s, u"text"_s}
        << QStringList{u"a"_s, u"b"_s} << QString() << QStringList{u"text"_s};
    // In "--to=a=b" the name ends at the first '=', so the value keeps the second one; "--title="
    // gives an empty value.
    QTest::newRow("joined value, empty value")
        << QStringList{u"--to=a=b"_s, u"--title="_s} << QStringList{u"a=b"_s} << QString()
        << QStringList{};
    QTest::newRow("value that looks like an option")
        << QStringList{u"--title"_s, u"--to"_s} << QStringList{} << u"--to"_s << QStringList{};
    QTest::newRow("lone dash is a word") << QStringList{u"-"_s, u"--to"_s, u"a"_s}
                                         << QStringList{u"a"_s} << QString() << QStringList{u"-"_s};
    QTest::newRow("double dash ends the options")
        << QStringList{u"--to"_s, u"a"_s, u"--"_s, u"-x"_s, u"--to"_s} << QStringList{u"a"_s}
        << QString() << QStringList{u"-x"_s, u"--to"_s};
    QTest::newRow("last title wins") << QStringList{u"--title"_s, u"one"_s, u"--title=two"_s}
                                     << QStringList{} << u"two"_s << QStringList{};
    // Words may sit before, between and after options; a one-dash argument after --title is taken
    // as its value, not as an option.
    QTest::newRow("one-dash value, words around options")
        << QStringList{u"w1"_s, u"--title"_s, u"-x"_s, u"w2"_s, u"--to=a"_s, u"w3"_s}
        << QStringList{u"a"_s} << u"-x"_s << QStringList{u"w1"_s, u"w2"_s, u"w3"_s};
}

void TestCliArguments::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, to);
    QFETCH(QString, title);
    QFETCH(QStringList, words);
    // The second argument names the options that take a value, written without dashes.
    const Result<Cli::Arguments> parsed = Cli::Arguments::parse(arguments, {u"to"_s, u"title"_s});
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    QCOMPARE(parsed->values(u"to"_s), to);
    // isSet is expected to be true exactly when --to gave at least one value.
    QCOMPARE(parsed->isSet(u"to"_s), !to.isEmpty());
    QCOMPARE(parsed->value(u"title"_s), title);
    QCOMPARE(parsed->words(), words);
}

// Any dash argument that is not a known long option is refused, with the name cut at '=' in the
// message. The first problem in argument order is the one reported, so an unknown option wins over
// a later missing value.
void TestCliArguments::optionErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown long option")
        << QStringList{u"--frobnicate"_s, u"x"_s} << u"Opção desconhecida: --frobnicate"_s;
    QTest::newRow("unknown joined option")
        << QStringList{u"--frob=1"_s} << u"Opção desconhecida: --frob"_s;
    QTest::newRow("single dash") << QStringList{u"-to"_s, u"a"_s} << u"Opção desconhecida: -to"_s;
    QTest::newRow("short option") << QStringList{u"-h"_s} << u"Opção desconhecida: -h"_s;
    QTest::newRow("missing value") << QStringList{u"a"_s, u"--to"_s} << u"Falta o valor de --to"_s;
    // "-yz" is taken as the value of --title, so the error names the "-y" that follows it.
    QTest::newRow("unknown after a value that looks like one")
        << QStringList{u"--title"_s, u"-yz"_s, u"-y"_s} << u"Opção desconhecida: -y"_s;
    QTest::newRow("unknown before a missing value")
        << QStringList{u"--frob"_s, u"--to"_s} << u"Opção desconhecida: --frob"_s;
    QTest::newRow("one-dash joined") << QStringList{u"-to=a"_s} << u"Opção desconhecida: -to"_s;
    // The escape character must appear in the message as the four characters \x1b, not as the raw
    // byte.
    QTest::newRow("control character escaped")
        << QStringList{u"--\x1b[2J"_s} << u"Opção desconhecida: --\\x1b[2J"_s;
}

void TestCliArguments::optionErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // The same value options as options(), so these rows differ only in the arguments they give.
    const Result<Cli::Arguments> parsed = Cli::Arguments::parse(arguments, {u"to"_s, u"title"_s});
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.error(), error);
}

// The third argument to parse names the flags. A flag takes no value, so the next word stays a
// word, and "--queue=1" is refused as an unknown option.
void TestCliArguments::flags_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("queue");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("error");
    QTest::newRow("flag alone") << QStringList{u"--queue"_s} << true << QStringList{}
                                << QStringList{} << QString();
    QTest::newRow("flag takes no value from the next word")
        << QStringList{u"--queue"_s, u"text"_s, u"--to"_s, u"a"_s} << true << QStringList{u"a"_s}
        << QStringList{u"text"_s} << QString();
    QTest::newRow("value that looks like the flag")
        << QStringList{u"--to"_s, u"--queue"_s} << false << QStringList{u"--queue"_s}
        << QStringList{} << QString();
    QTest::newRow("after the double dash it is a word")
        << QStringList{u"--"_s, u"--queue"_s} << false << QStringList{} << QStringList{u"--queue"_s}
        << QString();
    QTest::newRow("flag given a value") << QStringList{u"--queue=1"_s} << false << QStringList{}
                                        << QStringList{} << u"Opção desconhecida: --queue"_s;
    QTest::newRow("single dash flag") << QStringList{u"-queue"_s} << false << QStringList{}
                                      << QStringList{} << u"Opção desconhecida: -queue"_s;
}

void TestCliArguments::flags()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, queue);
    QFETCH(QStringList, to);
    QFETCH(QStringList, words);
    QFETCH(QString, error);
    const Result<Cli::Arguments> parsed = Cli::Arguments::parse(arguments, {u"to"_s}, {u"queue"_s});
    // Compared on accepted rows too, where the expected error is empty, so error() must be empty
    // when parsing succeeds.
    QCOMPARE(parsed.error(), error);
    if (!error.isEmpty())
        return;
    QCOMPARE(parsed->isSet(u"queue"_s), queue);
    QCOMPARE(parsed->values(u"to"_s), to);
    QCOMPARE(parsed->words(), words);
}

// The library's options are accepted with one or two dashes and a separate value, but the
// program's own options only in two-dash form. Joined "=value" forms of library options, a lone
// "-", "--" and any word are all refused here, unlike in Arguments::parse.
void TestCliArguments::desktopArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("own options") << QStringList{u"--bind"_s, u"127.0.0.1"_s, u"--port=3000"_s}
                                 << QString();
    QTest::newRow("GUI library's options")
        << QStringList{u"-platform"_s, u"offscreen"_s,         u"-style"_s,
                       u"Fusion"_s,    u"-reverse"_s,          u"-display"_s,
                       u":1"_s,        u"-stylesheet=a.qss"_s, u"--platform"_s,
                       u"xcb"_s,       u"-qwindowgeometry"_s,  u"10x10"_s}
        << QString();
    QTest::newRow("one-dash headless")
        << QStringList{u"-headless"_s} << u"Opção desconhecida: -headless"_s;
    QTest::newRow("after GUI option") << QStringList{u"-platform"_s, u"offscreen"_s, u"-headless"_s}
                                      << u"Opção desconhecida: -headless"_s;
    QTest::newRow("one-dash bind")
        << QStringList{u"-bind"_s, u"1.2.3.4"_s} << u"Opção desconhecida: -bind"_s;
    QTest::newRow("unknown long option")
        << QStringList{u"--frob=1"_s} << u"Opção desconhecida: --frob"_s;
    QTest::newRow("malformed bind")
        << QStringList{u"--bind"_s, u"1.2.3"_s} << u"Endereço IPv4 inválido: 1.2.3"_s;
    QTest::newRow("malformed port") << QStringList{u"--port=0"_s} << u"Porta inválida: 0"_s;
    QTest::newRow("missing port") << QStringList{u"--port"_s} << u"Falta o valor de --port"_s;
    QTest::newRow("missing platform")
        << QStringList{u"-platform"_s} << u"Falta o valor de -platform"_s;
    QTest::newRow("stray word") << QStringList{u"--port"_s, u"80"_s, u"x"_s}
                                << u"Argumento inesperado: x"_s;
    QTest::newRow("lone dash") << QStringList{u"-"_s} << u"Opção desconhecida: -"_s;
    QTest::newRow("double dash") << QStringList{u"--"_s, u"--port"_s, u"80"_s}
                                 << u"Opção desconhecida: --"_s;
    QTest::newRow("joined value the library does not read")
        << QStringList{u"-platform=xcb"_s} << u"Opção desconhecida: -platform"_s;
    QTest::newRow("flag with a value")
        << QStringList{u"-reverse=1"_s} << u"Opção desconhecida: -reverse"_s;
    // This library option is accepted only in joined form, so given with a separate value it is
    // refused.
    QTest::newRow("joined-only option apart")
        << QStringList{u"-qmljsdebugger"_s, u"x"_s} << u"Opção desconhecida: -qmljsdebugger"_s;
    // -qwindowtitle takes the first "--port" as its value, so only the second "--port" counts as
    // an option, and it has no value.
    QTest::newRow("library option's value looks like ours")
        << QStringList{u"-qwindowtitle"_s, u"--port"_s, u"--port"_s}
        << u"Falta o valor de --port"_s;
}

void TestCliArguments::desktopArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // Status is checked on both sides: ok() must match an empty expected error, and error() must
    // equal it exactly.
    const Status checked = Cli::checkDesktopArguments(arguments);
    QCOMPARE(checked.ok(), error.isEmpty());
    QCOMPARE(checked.error(), error);
}

// port and bind come back as optionals from parseDesktopArguments. A library option's value is
// read by desktopOption from the raw list, with either dash count, and the last one counts.
void TestCliArguments::desktopValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port"); // 0: none given
    QTest::addColumn<QString>("bind");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::newRow("none") << QStringList{} << 0 << QString() << QString() << QString();
    QTest::newRow("mixed with the library's")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"--port=3000"_s, u"--display"_s,
                       u":1"_s,        u"--bind"_s,    u"127.0.0.1"_s}
        << 3000 << u"127.0.0.1"_s << u"offscreen"_s << u":1"_s;
    QTest::newRow("last one counts") << QStringList{u"--port"_s,   u"1"_s,  u"--port"_s,   u"2"_s,
                                                    u"-display"_s, u":1"_s, u"-display"_s, u":2"_s}
                                     << 2 << QString() << QString() << u":2"_s;
    // Here "--port" is the value of -qwindowtitle, so no port is parsed and the port column stays
    // at 0, while -platform after it is still read.
    QTest::newRow("our option as the library's value")
        << QStringList{u"-qwindowtitle"_s, u"--port"_s, u"-platform"_s, u"xcb"_s} << 0 << QString()
        << u"xcb"_s << QString();
}

void TestCliArguments::desktopValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    QFETCH(QString, bind);
    QFETCH(QString, platform);
    QFETCH(QString, display);
    const Result<Cli::DesktopArguments> parsed = Cli::parseDesktopArguments(arguments);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    // value_or(0) maps an unset port to the 0 marker; a parsed port can never be 0, since
    // parsePort refuses it.
    QCOMPARE(int(parsed->port.value_or(0)), port);
    QCOMPARE(parsed->bind ? parsed->bind->toString() : QString(), bind);
    // desktopOption reads the raw argument list, not the parsed result.
    QCOMPARE(Cli::desktopOption(arguments, u"platform"_s), platform);
    QCOMPARE(Cli::desktopOption(arguments, u"display"_s), display);
}

// QTEST_GUILESS_MAIN runs the slots without creating a GUI application.
QTEST_GUILESS_MAIN(TestCliArguments)
#include "TestCliArguments.moc"
