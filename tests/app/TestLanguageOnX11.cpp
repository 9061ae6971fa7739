// The desktop program on a real X server, started in a user's locale or with the setting
// "Idioma": its Send To dialog, opened with Ctrl+Enter from a note, is captioned in that
// language. Skips cleanly where Xvfb, openbox, trayer or xdotool is missing.
#include "DesktopFixture.h"
#include "TestSupport.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace x11test;

namespace {

// Set in main before QApplication exists. It stays null when startFor cannot bring up the X server
// with a tray, and initTestCase then skips.
x11test::Desktop* g_desktop = nullptr;

// The visible windows of that exact name.
QStringList windowsNamed(const QString& name)
{
    QProcess search;
    // The name is regex-escaped and anchored with ^ and $, so only a window with exactly this
    // title matches, and only visible ones count.
    search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s,
                                u"^"_s + QRegularExpression::escape(name) + u"$"_s});
    search.waitForFinished(5000);
    // The output has one window id per line, and empty lines are dropped. If xdotool fails or
    // times out, the list is empty.
    return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestLanguageOnX11 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sendToCaptionInTheChosenLanguage_data();
    void sendToCaptionInTheChosenLanguage();
};

void TestLanguageOnX11::initTestCase()
{
    if (!g_desktop)
        QSKIP("no X server with a notification area for this run");
}

void TestLanguageOnX11::sendToCaptionInTheChosenLanguage_data()
{
    QTest::addColumn<QString>("localeVariable");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("setting"); // "Idioma"; empty: none
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("picture");

    // The German locale row expects the English caption. The last row checks that the "Idioma"
    // setting outranks a C locale. An empty picture means no screenshot.
    QTest::newRow("LANG pt_BR") << u"LANG"_s << u"pt_BR.UTF-8"_s << QString()
                                << u"Quillpost - Enviar para"_s << u"x11-pt_BR-send-to"_s;
    QTest::newRow("LC_ALL de_DE") << u"LC_ALL"_s << u"de_DE.UTF-8"_s << QString()
                                  << u"Quillpost - Send to"_s << u"x11-en-send-to"_s;
    QTest::newRow("setting pt_BR, C locale")
        << u"LC_ALL"_s << u"C.UTF-8"_s << u"pt_BR"_s << u"Quillpost - Enviar para"_s << QString();
}

void TestLanguageOnX11::sendToCaptionInTheChosenLanguage()
{
    QFETCH(QString, localeVariable);
    QFETCH(QString, locale);
    QFETCH(QString, setting);
    QFETCH(QString, caption);
    QFETCH(QString, picture);

    DesktopFixture f;
    const QString title = u"Nota do idioma"_s;
    {
        // Scoped, so the settings object is gone before the program is started.
        platform::Settings settings;
        settings.setString(u"PathNotes"_s, f.folder);
        settings.setString(u"Titulo"_s, title);
        if (!setting.isEmpty())
            settings.setString(u"Idioma"_s, setting);
    }
    const QString runtime = f.env.path() + u"/run"_s;
    QVERIFY(QDir().mkpath(runtime));
    // The runtime folder is owner-only, as XDG_RUNTIME_DIR requires. The socket the first instance
    // makes there shows that it is ready.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Removes every variable that could outrank the row's own, so only localeVariable, or the
    // setting, decides the language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", "QUILLPOST_IDIOMA"})
        e.remove(QString::fromLatin1(name));
    e.insert(localeVariable, locale);
    e.insert(u"QUILLPOST_SETTINGS"_s, f.env.settingsFile());
    e.insert(u"QUILLPOST_DATA_DIR"_s, f.env.programFolder());
    e.insert(u"XDG_RUNTIME_DIR"_s, runtime);

    QProcess first;
    first.setProcessEnvironment(e);
    first.start(QStringLiteral(QUILLPOST_BINARY), {});
    QVERIFY(first.waitForStarted(10000));
    // Stops the first instance on any way out of the test, including a failed QVERIFY.
    const auto stopFirst = qScopeGuard([&first] { stopProcess(first); });
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(runtime).entryList({u"quillpost-*.socket"_s}, QDir::System).size(), 1, 10000);

    // A second start makes a new note in the first, shown and active.
    QProcess second;
    second.setProcessEnvironment(e);
    second.start(QStringLiteral(QUILLPOST_BINARY), {});
    // The second start has to hand off to the first and exit with code 0.
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(title).size(), 1, 10000);
    const QString note = windowsNamed(title).first();
    // --sync waits until the note is active. The pause then lets it settle before the key arrives.
    QVERIFY(xdotool({u"windowactivate"_s, u"--sync"_s, note}));
    QTest::qWait(300);
    QVERIFY(xdotool({u"key"_s, u"ctrl+Return"_s}));
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(caption).size(), 1, 10000);

    if (const QString dir = qEnvironmentVariable("QUILLPOST_SCREENSHOT_DIR");
        !dir.isEmpty() && !picture.isEmpty()) {
        QTest::qWait(500);
        QVERIFY(
            QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u'/' + picture + u".png"_s));
    }
    QVERIFY(xdotool({u"key"_s, u"Escape"_s}));
    // Escape must close the dialog, and the first instance must still be running afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(caption).size(), 0, 10000);
    QCOMPARE(first.state(), QProcess::Running);
}

int main(int argc, char* argv[])
{
    x11test::Desktop desktop;
    g_desktop = x11test::startFor(desktop, "TestLanguageOnX11", true);
    QApplication app(argc, argv);
    TestLanguageOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestLanguageOnX11.moc"
