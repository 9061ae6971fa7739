/*
 * Checks the platform helpers that reduce a given name to a bare file name, join it to a chosen
 * folder, and test a folder and name against path length limits, under both Unix and Windows
 * naming rules whatever the host. The bareFileName rows that both rule sets share come from one
 * loop, tagged with the rule set; the rows after it cover where the two differ. attachmentPath is
 * checked both for keeping the file inside the folder and for refusing an overlong name with a
 * message.
 */
#include "platform/FileNames.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using platform::NameRules;

// Registering NameRules lets it be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(platform::NameRules)

class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bareFileName_data();
    void bareFileName();
    void bareNameStaysInsideFolder_data();
    void bareNameStaysInsideFolder();
    void pathLimits_data();
    void pathLimits();
    void tooLongIsRefusedWithMessage();
};

void TestFileNames::bareFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameRules>("rules");
    QTest::addColumn<QString>("expected");

    const QString neutral = platform::kNeutralFileName;
    for (const NameRules rules : {NameRules::Unix, NameRules::Windows}) {
        const char* sys = rules == NameRules::Unix ? "unix" : "windows";
        // The lambda captures the loop's rules and tag prefix, so each shared row is added once
        // per rule set.
        const auto row = [&](const char* tag, const QString& name, const QString& expected) {
            QTest::addRow("%s: %s", sys, tag) << name << rules << expected;
        };
        row("plain", u"report.txt"_s, u"report.txt"_s);
        row("no extension", u"README"_s, u"README"_s);
        // On either rule set, only the part after the last slash or backslash is kept, as the
        // mixed separators row shows.
        row("backslash parent", u"..\\x.txt"_s, u"x.txt"_s);
        row("slash parent", u"../x.txt"_s, u"x.txt"_s);
        row("deep parents", u"../../../../home/u/.bashrc"_s, u".bashrc"_s);
        row("absolute unix", u"/etc/x"_s, u"x"_s);
        row("drive", u"C:\\x"_s, u"x"_s);
        row("unc", u"\\\\server\\share\\x.doc"_s, u"x.doc"_s);
        row("mixed separators", u"a/b\\c/d.txt"_s, u"d.txt"_s);
        // A NUL is dropped and the text around it joined, not cut off there.
        row("nul inside", u"a"_s + QChar(0) + u"b"_s, u"ab"_s);
        row("control chars", u"\tna\u0001me\r\n.txt\u007f"_s, u"name.txt"_s);
        row("c1 control", u"x\u0085y"_s, u"xy"_s);
        // A name that ends up empty, . or .. is replaced by platform::kNeutralFileName.
        row("dot", u"."_s, neutral);
        row("dot dot", u".."_s, neutral);
        row("empty", QString(), neutral);
        row("only separator", u"/"_s, neutral);
        row("trailing separator", u"folder\\"_s, neutral);
        // Control characters are removed before the dot check: dropping the one here leaves ..,
        // which becomes the neutral name.
        row("dots made of control chars", u".\u0001."_s, neutral);
        row("only control chars", QString(QChar(0)) + u"\u0002"_s, neutral);
        row("dots inside a name", u"a..b"_s, u"a..b"_s);
        row("unicode", u"relatório ç.pdf"_s, u"relatório ç.pdf"_s);
    }
    // What Windows refuses or treats specially; Unix takes these as they are.
    QTest::addRow("windows: reserved chars")
        << u"a<b>c:d\"e|f?g*h.txt"_s << NameRules::Windows << u"abcdefgh.txt"_s;
    QTest::addRow("unix: reserved chars")
        << u"a<b>c:d\"e|f?g*h.txt"_s << NameRules::Unix << u"a<b>c:d\"e|f?g*h.txt"_s;
    // With no separator after it, the drive colon is just a reserved character and is dropped,
    // keeping the C.
    QTest::addRow("windows: drive without separator") << u"C:x"_s << NameRules::Windows << u"Cx"_s;
    // Trailing dots and spaces are trimmed under Windows rules, so three dots leave nothing and
    // give the neutral name, while Unix keeps them.
    QTest::addRow("windows: trailing dots and spaces")
        << u"x.txt. . "_s << NameRules::Windows << u"x.txt"_s;
    QTest::addRow("windows: only dots")
        << u"..."_s << NameRules::Windows << platform::kNeutralFileName;
    QTest::addRow("unix: three dots") << u"..."_s << NameRules::Unix << u"..."_s;
    // A device name gets a leading underscore, matched regardless of case and also with an
    // extension, but CONSOLE, which only begins with one, is left alone.
    QTest::addRow("windows: device") << u"NUL"_s << NameRules::Windows << u"_NUL"_s;
    QTest::addRow("windows: device with extension")
        << u"..\\com1.txt"_s << NameRules::Windows << u"_com1.txt"_s;
    QTest::addRow("windows: not a device")
        << u"CONSOLE.txt"_s << NameRules::Windows << u"CONSOLE.txt"_s;
    QTest::addRow("unix: device names are files") << u"NUL"_s << NameRules::Unix << u"NUL"_s;
}

void TestFileNames::bareFileName()
{
    QFETCH(QString, name);
    QFETCH(NameRules, rules);
    QFETCH(QString, expected);
    QCOMPARE(platform::bareFileName(name, rules), expected);
}

void TestFileNames::bareNameStaysInsideFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("backslash parent") << u"..\\x.txt"_s;
    QTest::newRow("slash parent") << u"../x.txt"_s;
    QTest::newRow("absolute") << u"/etc/x"_s;
    QTest::newRow("drive") << u"C:\\x"_s;
    // Once the NUL is removed, parent steps remain, and the join must not follow them.
    QTest::newRow("nul") << u"a"_s + QChar(0) + u"/../b"_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("empty") << QString();
}

void TestFileNames::bareNameStaysInsideFolder()
{
    QFETCH(QString, name);
    const QString folder = u"/tmp/chosen"_s;
    const Result<QString> path = platform::attachmentPath(folder, name);
    QVERIFY(path.ok());
    // cleanPath resolves any . or .. left in the result, so the parent compared below is where the
    // file would really go.
    const QString clean = QDir::cleanPath(*path);
    // As this system writes the folder (Windows: with its drive).
    QCOMPARE(QFileInfo(clean).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QVERIFY(!QFileInfo(clean).fileName().isEmpty());
    QVERIFY(!clean.contains(QChar(0)));
}

void TestFileNames::pathLimits_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameRules>("rules");
    QTest::addColumn<bool>("fits");

    QTest::newRow("unix: 255 bytes") << u"/tmp"_s << QString(255, u'a') << NameRules::Unix << true;
    QTest::newRow("unix: 256 bytes") << u"/tmp"_s << QString(256, u'a') << NameRules::Unix << false;
    // Two bytes a character in UTF-8: 128 characters are 256 bytes.
    QTest::newRow("unix: bytes, not characters")
        << u"/tmp"_s << QString(128, u'é') << NameRules::Unix << false;
    // The folder alone is 4091 characters; with a separator and the five-character name the path
    // reaches 4097 and is refused, though the name is short.
    QTest::newRow("unix: long path")
        << u"/"_s + QString(4090, u'd') << u"abcde"_s << NameRules::Unix << false;
    // C:\ + 256 = 259 characters: the longest a 260-character buffer holds.
    QTest::newRow("windows: 259 characters")
        << u"C:/"_s << QString(255, u'a') << NameRules::Windows << true;
    QTest::newRow("windows: 260 characters")
        << u"C:/d"_s << QString(255, u'a') << NameRules::Windows << false;
    // A 256-character name is refused even though the whole path is short.
    QTest::newRow("windows: name of 256")
        << u"C:/"_s << QString(256, u'a') << NameRules::Windows << false;
}

void TestFileNames::pathLimits()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(NameRules, rules);
    QFETCH(bool, fits);
    QCOMPARE(platform::fitsPathLimits(folder, name, rules), fits);
}

void TestFileNames::tooLongIsRefusedWithMessage()
{
    // The parent step is stripped first; the 300-character name left is still too long, so the
    // call fails with a message.
    const Result<QString> path =
        platform::attachmentPath(u"/tmp"_s, u"../"_s + QString(300, u'x'), NameRules::Unix);
    QVERIFY(!path.ok());
    QVERIFY(path.error().contains(u"longo demais"_s));
    // A 200-character name passes, so the refusal above comes from length alone.
    QVERIFY(platform::attachmentPath(u"/tmp"_s, QString(200, u'x'), NameRules::Unix).ok());
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "TestFileNames.moc"
