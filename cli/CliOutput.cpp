/*
 * Holds the line output and value parsing the command-line verbs share. say writes one flushed
 * line. printable escapes control and reordering characters so outside text cannot disturb a
 * terminal or a log. parsePort and parseIpv4 turn option text into values, or into a translated
 * error that shows the offending text through printable.
 */
#include "cli/CliOutput.h"

#include "base/Ipv4.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CliOutput)
};

} // namespace

namespace {

// Marks that reorder the text around them on a terminal: a name could show its end first.
bool isBidiControl(char16_t u)
{
    // Covers the embedding and override marks U+202A to U+202E, the isolates U+2066 to U+2069, the
    // left-to-right and right-to-left marks, and the Arabic letter mark.
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E ||
           u == 0x200F || u == 0x061C;
}

} // namespace

namespace Cli {

void say(FILE* to, const QString& line)
{
    // A stream is built on the FILE for each call and flushed at once, so nothing is left waiting
    // in its buffer when the function returns.
    QTextStream out(to);
    out << line << '\n';
    out.flush();
}

QString printable(const QString& text, bool keepLineBreaks)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (keepLineBreaks && (u == u'\n' || u == u'\t')) {
            out += c;
        } else if (u == u'\n') {
            out += u"\\n"_s;
        } else if (u == u'\r') {
            out += u"\\r"_s;
        } else if (u == u'\t') {
            out += u"\\t"_s;
        } else if (u < 0x20 || u == 0x7F) {
            out += u"\\x%1"_s.arg(uint(u), 2, 16, QLatin1Char('0'));
        } else if ((u >= 0x80 && u <= 0x9F) || isBidiControl(u)) {
            out += u"\\u%1"_s.arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

Result<quint16> parsePort(const QString& text)
{
    // Digits only: the number conversion would also take spaces and a sign.
    bool ok = !text.isEmpty() && text.size() <= 5;
    for (const QChar c : text)
        ok = ok && c >= u'0' && c <= u'9';
    // Example: "8080" passes; "+80", " 80" and "123456" fail the character or length check; "0"
    // and "70000" fail the range test below.
    const uint port = ok ? text.toUInt() : 0;
    if (port == 0 || port > 65535)
        return Error{Text::tr("Porta inválida: %1").arg(printable(text))};
    return quint16(port);
}

Result<QHostAddress> parseIpv4(const QString& text)
{
    const std::optional<Ipv4Bytes> bytes = ::parseIpv4(text);
    if (!bytes)
        return Error{Text::tr("Endereço IPv4 inválido: %1").arg(printable(text))};
    return ipv4ToHostAddress(*bytes);
}

} // namespace Cli
