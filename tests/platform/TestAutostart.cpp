// Starting with the desktop session: the Desktop Entry in the XDG autostart folder, its Exec
// line quoted by the Desktop Entry rules and accepted by desktop-file-validate, written and
// removed where XDG_CONFIG_HOME says, and failures told, not dropped.
#include "platform/Autostart.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using platform::Autostart;

namespace {

// The Exec value read back as a desktop would: the string escapes, then the quoting.
QString execArgument(const QString& value)
{
    // This pass undoes the Desktop Entry string escapes: a backslash before n, t or r gives a
    // newline, tab or carriage return, and before any other character gives that character, so two
    // backslashes become one; a backslash at the very end is kept.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == u'n' ? u'\n' : next == u't' ? u'\t' : next == u'r' ? u'\r' : next;
        } else {
            unescaped += value[i];
        }
    }
    // Field codes come after the string escapes: %% stands for one literal percent sign, as the
    // percent row shows.
    unescaped.replace(u"%%"_s, u"%"_s);
    // An unquoted value is the program path itself; only a value opening with a double quote goes
    // through the quoting rules below.
    if (!unescaped.startsWith(u'"'))
        return unescaped;
    QString argument;
    // Skips the opening quote and the last character, taken as the closing quote; inside, a
    // backslash makes the next character literal. In the dollar row the file holds two backslashes
    // before $: the first pass leaves one, and this pass drops it, giving /opt/$HOME/quillpost.
    for (qsizetype i = 1; i + 1 < unescaped.size(); ++i) {
        // The i + 2 bound keeps a backslash from consuming the closing quote; such a backslash is
        // copied like any other character.
        if (unescaped[i] == u'\\' && i + 2 < unescaped.size())
            ++i;
        argument += unescaped[i];
    }
    return argument;
}

} // namespace

class TestAutostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void execValueIsQuoted_data();
    void execValueIsQuoted();
    void entryIsWrittenAndRemoved_data();
    void entryIsWrittenAndRemoved();
    void entryPassesTheValidator_data();
    void entryPassesTheValidator();
    void failuresAreTold();
};

void TestAutostart::execValueIsQuoted_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("value"); // as the file holds it
    QTest::newRow("plain") << u"/usr/bin/quillpost"_s << u"/usr/bin/quillpost"_s;
    QTest::newRow("space") << u"/home/ana/meus programas/quillpost"_s
                           << u"\"/home/ana/meus programas/quillpost\""_s;
    // A character that needs escaping inside the quotes gets a backslash, and that backslash is
    // escaped again as a string, so two backslashes precede $ in the file.
    QTest::newRow("dollar") << u"/opt/$HOME/quillpost"_s << u"\"/opt/\\\\$HOME/quillpost\""_s;
    QTest::newRow("double quote") << u"/opt/a\"b/quillpost"_s << u"\"/opt/a\\\\\"b/quillpost\""_s;
    // One backslash in the path becomes four in the file: doubled by the quoting, then doubled
    // again by the string escape.
    QTest::newRow("backslash") << u"/opt/a\\b/quillpost"_s << u"\"/opt/a\\\\\\\\b/quillpost\""_s;
    QTest::newRow("backquote") << u"/opt/a`b`/quillpost"_s << u"\"/opt/a\\\\`b\\\\`/quillpost\""_s;
    QTest::newRow("single quote and parentheses")
        << u"/opt/o'(1)/quillpost"_s << u"\"/opt/o'(1)/quillpost\""_s;
    // A percent sign is doubled rather than quoted, and non-ASCII text is left bare.
    QTest::newRow("percent") << u"/opt/100%/quillpost"_s << u"/opt/100%%/quillpost"_s;
    QTest::newRow("not ASCII") << u"/home/joão/quillpost"_s << u"/home/joão/quillpost"_s;
}

void TestAutostart::execValueIsQuoted()
{
    QFETCH(QString, executable);
    QFETCH(QString, value);
    QCOMPARE(Autostart::execValue(executable), value);
    // And a desktop reads the program back from it.
    QCOMPARE(execArgument(Autostart::execValue(executable)), executable);
}

void TestAutostart::entryIsWrittenAndRemoved_data()
{
    QTest::addColumn<QString>("configHome"); // relative to the test's folder; null: unset
    QTest::addColumn<QString>("folder");     // where the entry goes, relative to it too
    QTest::newRow("XDG_CONFIG_HOME") << u"xdg"_s << u"xdg/autostart"_s;
    QTest::newRow("unset: ~/.config") << QString() << u"home/.config/autostart"_s;
    QTest::newRow("empty: ~/.config") << u""_s << u"home/.config/autostart"_s;
    QTest::newRow("relative: ~/.config") << u"@relative"_s << u"home/.config/autostart"_s;
}

void TestAutostart::entryIsWrittenAndRemoved()
{
    QFETCH(QString, configHome);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Null and empty pass through unchanged. @relative becomes a path with no leading slash, which
    // the expected folder shows is ignored like an unset value. Any other value is made absolute
    // under the temporary folder.
    QString config = configHome;
    if (configHome == "@relative"_L1)
        config = u"relative/config"_s;
    else if (!configHome.isEmpty())
        config = dir.path() + u'/' + configHome;
    const ScopedVariable xdg("XDG_CONFIG_HOME", QFile::encodeName(config));
    // HOME points into the temporary folder, so the ~/.config fallback lands there as well.
    const ScopedVariable home("HOME", QFile::encodeName(dir.path() + u"/home"_s));
    const QString entry = dir.path() + u'/' + folder + u"/quillpost.desktop"_s;
    QCOMPARE(Autostart::entryPath(), entry);
    QVERIFY(!Autostart::isEnabled());

    const QString executable = u"/opt/Quill post/bin/quillpost"_s;
    const Status on = Autostart::enable(executable);
    QVERIFY2(on.ok(), qPrintable(on.error()));
    QVERIFY(Autostart::isEnabled());
    // The whole file is compared, so a changed key, order or trailing newline fails; Exec is
    // quoted because the path holds a space.
    QCOMPARE(readFile(entry), QByteArray("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillpost\n"
                                         "Exec=\"/opt/Quill post/bin/quillpost\"\n"
                                         "Icon=quillpost\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n"));
    // Again: replaced, not doubled.
    QVERIFY(Autostart::enable(u"/usr/bin/quillpost"_s).ok());
    // This path has no special characters, so its Exec line is unquoted.
    QVERIFY(readFile(entry).contains("\nExec=/usr/bin/quillpost\n"));
    // Listing hidden files too shows that the two writes left no temporary or second file beside
    // the entry.
    QCOMPARE(QDir(QFileInfo(entry).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"quillpost.desktop"_s});

    QVERIFY(Autostart::disable().ok());
    QVERIFY(!QFileInfo::exists(entry));
    QVERIFY(!Autostart::isEnabled());
    // Nothing there to remove is no error.
    QVERIFY(Autostart::disable().ok());
}

void TestAutostart::entryPassesTheValidator_data()
{
    // Reuses the quoting rows, so every awkward path also goes through the external validator.
    execValueIsQuoted_data();
}

void TestAutostart::entryPassesTheValidator()
{
    QFETCH(QString, executable);
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (scripts/setup.sh installs it)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ScopedVariable xdg("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QVERIFY(Autostart::enable(executable).ok());
    QProcess validate;
    // Merged channels gather warnings and hints from both streams into one buffer, which must stay
    // empty.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {Autostart::entryPath()});
    QVERIFY(validate.waitForFinished(10000));
    const QByteArray said = validate.readAll();
    QCOMPARE(validate.exitCode(), 0);
    // Not even a hint.
    QVERIFY2(said.isEmpty(), said.constData());
}

void TestAutostart::failuresAreTold()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ScopedVariable xdg("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // A file where the folder goes: refused even to the superuser.
    QVERIFY(writeFile(dir.path() + u"/autostart"_s, "not a folder"));
    const Status on = Autostart::enable(u"/usr/bin/quillpost"_s);
    QVERIFY(!on.ok());
    QCOMPARE(on.error(), u"Não foi possível criar a pasta %1."_s.arg(dir.path() + u"/autostart"_s));
    QVERIFY(!Autostart::isEnabled());

    // An entry that is a folder with something in it cannot be removed as a file.
    QVERIFY(QFile::remove(dir.path() + u"/autostart"_s));
    // mkpath on the entry path turns quillpost.desktop itself into a folder; the file inside keeps
    // it from being removed as an empty folder.
    QVERIFY(QDir().mkpath(Autostart::entryPath()));
    QVERIFY(writeFile(Autostart::entryPath() + u"/kept"_s, "x"));
    const Status off = Autostart::disable();
    QVERIFY(!off.ok());
    QVERIFY2(off.error().startsWith(u"Não foi possível apagar %1:\n"_s.arg(Autostart::entryPath())),
             qPrintable(off.error()));
    // Written over a folder fails too, and says where.
    const Status over = Autostart::enable(u"/usr/bin/quillpost"_s);
    QVERIFY(!over.ok());
    QVERIFY2(
        over.error().startsWith(u"Não foi possível gravar %1:\n"_s.arg(Autostart::entryPath())),
        qPrintable(over.error()));
    // Neither failed call may have deleted what the folder holds.
    QVERIFY(QFileInfo::exists(Autostart::entryPath() + u"/kept"_s));
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "TestAutostart.moc"
