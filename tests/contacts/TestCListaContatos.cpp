/*
 * Exercises CListaContatos, a list of address-and-name contacts kept in fixed 36-byte records,
 * through its public methods and through the bytes it leaves on disk. init() gives each test a
 * fresh temporary folder and redirects the settings file and program folder into it, so the
 * default path and the CaminhoContatos setting start empty. cleanup() lifts the overrides before
 * the folder is deleted. Most tests open a list, change it and let it go out of scope, since
 * destruction writes a modified list, then check the file with readAll() and record(). Later tests
 * cover merging of live instances, concurrent saves, failed saves and falling back to the default
 * path.
 */
#include "contacts/CListaContatos.h"

#include "notes/NoteRecord.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Packs the four groups through ipv4ToDword in the order written, so ip(10, 0, 0, 1) stands for
// 10.0.0.1.
quint32 ip(int a, int b, int c, int d)
{
    return ipv4ToDword({quint8(a), quint8(b), quint8(c), quint8(d)});
}

// Empty for a missing file, so a size of 0 also covers "never written".
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return only from this helper, so the calling test goes on after a failed
// write.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// One file record: address (first group first), 31 name bytes, named flag.
QByteArray record(int a, int b, int c, int d, const QByteArray& name, quint8 named)
{
    // Example: record(10, 0, 0, 1, "ALPHA", 1) is 10 0 0 1, "ALPHA", 26 zero bytes, then 1, which
    // makes 4 + 31 + 1 = 36 bytes.
    QByteArray r;
    r.append(char(a)).append(char(b)).append(char(c)).append(char(d));
    r.append(name.left(31));
    // Pads the name to exactly 31 bytes. left(31) has already cut longer names, so the padding
    // count never goes below zero.
    r.append(31 - qMin<qsizetype>(31, name.size()), '\0');
    r.append(char(named));
    return r;
}

// The file's identity on its disk (0 when there is none): a file replaced by another has a new
// one, a file written in place keeps it.
quint64 fileIdentity(const QString& path)
{
#ifdef Q_OS_WIN
    // FILE_READ_ATTRIBUTES with every share flag opens the file for its metadata only, without
    // getting in the way of a list holding it open.
    const HANDLE file =
        CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    // The file index comes in two 32-bit halves, and the high half goes into the upper bits.
    return known ? (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
#else
    struct stat st
    {
    };
    // On POSIX systems the identity is the inode number, and 0 when stat fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
#endif
}

} // namespace

class TestCListaContatos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void threeContactsSaveAs108Bytes();
    void loadRecordsAndFragments_data();
    void loadRecordsAndFragments();
    void ignoredAddresses_data();
    void ignoredAddresses();
    void emptyNameKeepsText();
    void longNameCut();
    void codePageNames();
    void staleBytesAfterShorterName();
    void sameNameCountsAsModified();
    void saveThatChangesNothingWritesNothing();
    void removeByAddress();
    void getAtOutOfRange();
    void defaultPathRecorded();
    void configuredPathUsed();
    void mergeOfLiveInstances_data();
    void mergeOfLiveInstances();
    void concurrentSavesKeepEveryContact();
    void saveFailsReportsMessage();
    void saveFallsBackToDefaultPath();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Recreated by init() for every test function and data row, so no contacts file carries over.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCListaContatos::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // From here on, platform::Settings() and the default contacts path both resolve inside the
    // temporary folder.
    platform::Settings::setFileOverride(path(u"q.conf"_s));
    platform::setProgramFolderOverride(path(u"prog"_s));
}

void TestCListaContatos::cleanup()
{
    // The overrides are cleared before the folder is deleted, so nothing afterwards points into a
    // removed directory.
    platform::setProgramFolderOverride(QString());
    platform::Settings::setFileOverride(QString());
    m_dir.reset();
}

void TestCListaContatos::threeContactsSaveAs108Bytes()
{
    const QString file = path(u"contatos.lst"_s);
    {
        // There is no Save() call here: the list writes itself when this scope ends, and the bytes
        // below come from that write.
        CListaContatos list(file);
        QCOMPARE(list.GetCount(), 0);
        list.AddOrUpdate(ip(10, 0, 0, 1), u"ALPHA"_s);
        list.AddOrUpdate(ip(192, 168, 1, 20), u"BETA"_s);
        // An empty name still adds the record, with an empty name and named flag 0.
        list.AddOrUpdate(ip(172, 16, 5, 9), QString());
        QVERIFY(list.IsModified());
    }
    const QByteArray bytes = readAll(file);
    // 3 records × 36 bytes = 108, kept in the order they were added.
    QCOMPARE(bytes.size(), 108);
    QCOMPARE(bytes.left(36), record(10, 0, 0, 1, "ALPHA", 1));
    QCOMPARE(bytes.mid(36, 36), record(192, 168, 1, 20, "BETA", 1));
    QCOMPARE(bytes.mid(72, 36), record(172, 16, 5, 9, "", 0));

    // A freshly loaded list starts unmodified.
    CListaContatos again(file);
    QCOMPARE(again.GetCount(), 3);
    QCOMPARE(again.GetAt(0).dwAddress, ip(10, 0, 0, 1));
    QCOMPARE(again.GetAt(1).dwAddress, ip(192, 168, 1, 20));
    QCOMPARE(again.GetAt(2).dwAddress, ip(172, 16, 5, 9));
    QCOMPARE(again.GetName(ip(192, 168, 1, 20)), u"BETA"_s);
    QCOMPARE(again.GetAt(2).bNamed, quint8(0));
    QCOMPARE(again.FindByAddress(ip(172, 16, 5, 9)), 2);
    QVERIFY(!again.IsModified());
}

void TestCListaContatos::loadRecordsAndFragments_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("lastAddress");
    QTest::addColumn<QString>("lastName");

    const QByteArray one = record(10, 1, 2, 3, "ONE", 1);
    QTest::newRow("empty") << QByteArray() << 0 << quint32(0) << QString();
    QTest::newRow("one record") << one << 1 << ip(10, 1, 2, 3) << u"ONE"_s;
    // 36 + 4 bytes: a trailing piece long enough for an address becomes a second contact with an
    // empty name.
    QTest::newRow("40 bytes") << one + QByteArray::fromHex("0a090807") << 2 << ip(10, 9, 8, 7)
                              << QString();
    QTest::newRow("fragment with name part")
        << one + record(10, 4, 4, 4, "FRAGMENT", 1).left(9) << 2 << ip(10, 4, 4, 4) << u"FRAGM"_s;
    // A name that fills all 31 bytes has no terminator in the file.
    QTest::newRow("unterminated name")
        << record(10, 5, 5, 5, QByteArray(31, 'N'), 1) << 1 << ip(10, 5, 5, 5) << QString(31, u'N');
}

void TestCListaContatos::loadRecordsAndFragments()
{
    QFETCH(QByteArray, content);
    QFETCH(int, count);
    QFETCH(quint32, lastAddress);
    QFETCH(QString, lastName);
    const QString file = path(u"contatos.lst"_s);
    writeAll(file, content);

    CListaContatos list(file);
    QCOMPARE(list.GetCount(), count);
    if (count > 0) {
        QCOMPARE(list.GetAt(count - 1).dwAddress, lastAddress);
        QCOMPARE(CListaContatos::nameOf(list.GetAt(count - 1)), lastName);
    }
    QVERIFY(!list.IsModified());

    // A save writes whole records.
    QVERIFY(list.Save());
    QCOMPARE(readAll(file).size(), qsizetype(count) * 36);
}

void TestCListaContatos::ignoredAddresses_data()
{
    QTest::addColumn<quint32>("address");
    // An address whose first or last group is 0 is expected to be refused, as is 0.0.0.0.
    QTest::newRow("0.10.10.10") << ip(0, 10, 10, 10);
    QTest::newRow("10.10.10.0") << ip(10, 10, 10, 0);
    QTest::newRow("0.0.0.0") << quint32(0);
}

void TestCListaContatos::ignoredAddresses()
{
    QFETCH(quint32, address);
    const QString file = path(u"contatos.lst"_s);
    {
        CListaContatos list(file);
        list.AddOrUpdate(address, u"HOST"_s);
        QCOMPARE(list.GetCount(), 0);
        QCOMPARE(list.FindByAddress(address), -1);
        QVERIFY(!list.IsModified());
    }
    // Nothing was added, so the list stays unmodified and its destruction creates no file.
    QVERIFY(!QFile::exists(file)); // nothing written at destruction
}

void TestCListaContatos::emptyNameKeepsText()
{
    const QString file = path(u"contatos.lst"_s);
    const quint32 pc7 = ip(10, 0, 0, 7);
    {
        CListaContatos list(file);
        list.AddOrUpdate(pc7, u"PC7"_s);
        QCOMPARE(list.GetAt(0).bNamed, quint8(1));
        // An empty name only clears the flag. The stored text "PC7" stays, GetName still returns
        // it, and it is saved with flag 0.
        list.AddOrUpdate(pc7, QString());
        QCOMPARE(list.GetCount(), 1);
        QCOMPARE(list.GetAt(0).bNamed, quint8(0));
        QCOMPARE(list.GetName(pc7), u"PC7"_s);
    }
    QCOMPARE(readAll(file), record(10, 0, 0, 7, "PC7", 0));
    CListaContatos again(file);
    QCOMPARE(again.GetName(pc7), u"PC7"_s);
    // An unknown address gives an empty name.
    QCOMPARE(again.GetName(ip(10, 0, 0, 8)), QString());
}

void TestCListaContatos::longNameCut()
{
    const QString file = path(u"contatos.lst"_s);
    const QString forty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"_s;
    QCOMPARE(forty.size(), 40);
    {
        CListaContatos list(file);
        list.AddOrUpdate(ip(10, 0, 0, 1), forty);
        // 40 characters are cut to 30, not 31, which keeps room for a terminator at byte 34 (4
        // address bytes + 30).
        QCOMPARE(list.GetName(ip(10, 0, 0, 1)), forty.left(30));
    }
    const QByteArray bytes = readAll(file);
    QCOMPARE(bytes.size(), 36);
    QCOMPARE(bytes.mid(4, 30), forty.left(30).toLatin1());
    QCOMPARE(bytes.at(34), '\0'); // the terminator always fits
}

void TestCListaContatos::codePageNames()
{
    const QString file = path(u"contatos.lst"_s);
    {
        CListaContatos list(file);
        list.AddOrUpdate(ip(10, 0, 0, 2), u"José-PC"_s);
    }
    // The name is stored in a single-byte code page: 'é' becomes the one byte 0xE9, then the
    // terminator, 8 bytes in all, and it reads back as the same character.
    QCOMPARE(readAll(file).mid(4, 8), QByteArray("Jos\xe9-PC\0", 8));
    CListaContatos again(file);
    QCOMPARE(again.GetName(ip(10, 0, 0, 2)), u"José-PC"_s);
}

void TestCListaContatos::staleBytesAfterShorterName()
{
    const QString file = path(u"contatos.lst"_s);
    {
        CListaContatos list(file);
        list.AddOrUpdate(ip(10, 0, 0, 3), u"LONGNAME"_s);
    }
    {
        CListaContatos list(file);
        list.AddOrUpdate(ip(10, 0, 0, 3), u"AB"_s);
        QCOMPARE(list.GetName(ip(10, 0, 0, 3)), u"AB"_s);
    }
    // Names are overwritten in place. "AB" and its terminator replace the first three bytes of
    // "LONGNAME", and "GNAME" stays on disk behind them.
    QCOMPARE(readAll(file), record(10, 0, 0, 3, QByteArray("AB\0GNAME", 8), 1));
}

void TestCListaContatos::sameNameCountsAsModified()
{
    const QString file = path(u"contatos.lst"_s);
    {
        CListaContatos list(file);
        list.AddOrUpdate(ip(10, 0, 0, 4), u"SAME"_s);
    }
    {
        CListaContatos list(file);
        // Adding the identical name again still marks the list modified.
        list.AddOrUpdate(ip(10, 0, 0, 4), u"SAME"_s);
        QVERIFY(list.IsModified());
        // Emptied behind its back: only a write at destruction brings the record back.
        writeAll(file, QByteArray());
    }
    // The destructor wrote although the list's contents never changed, which is what brings the
    // record back.
    QCOMPARE(readAll(file), record(10, 0, 0, 4, "SAME", 1));
}

void TestCListaContatos::saveThatChangesNothingWritesNothing()
{
    const QString file = path(u"contatos.lst"_s);
    {
        CListaContatos list(file);
        list.AddOrUpdate(ip(10, 0, 0, 4), u"SAME"_s);
        list.AddOrUpdate(ip(10, 0, 0, 5), u"OTHER"_s);
    }
    // The identity is read from the path alone. 0 would mean the file is missing, hence the check
    // that follows.
    const auto identity = [&file] { return fileIdentity(file); };
    const quint64 before = identity();
    QVERIFY(before != 0);
    {
        CListaContatos list(file);
        list.AddOrUpdate(ip(10, 0, 0, 4), u"SAME"_s);
        // The list reports a change, yet the identity check below shows that Save() left the file
        // untouched while still succeeding.
        QVERIFY(list.IsModified());
        QVERIFY(list.Save().ok());
    }
    // Every write replaces the file, so the same identity means no write at all.
    QCOMPARE(identity(), before);
    {
        CListaContatos list(file);
        list.AddOrUpdate(ip(10, 0, 0, 4), u"NEW"_s);
    }
    // A real change replaces the file, so its identity differs.
    QVERIFY(identity() != before);
    QCOMPARE(CListaContatos(file).GetName(ip(10, 0, 0, 4)), u"NEW"_s);
}

void TestCListaContatos::removeByAddress()
{
    const QString file = path(u"contatos.lst"_s);
    writeAll(file, record(10, 0, 0, 1, "A", 1) + record(10, 0, 0, 2, "B", 1) +
                       record(10, 0, 0, 3, "C", 1));
    {
        CListaContatos list(file);
        // Removing an address that is not in the list leaves it unmodified.
        list.RemoveByAddress(ip(10, 0, 0, 9));
        QVERIFY(!list.IsModified());
        list.RemoveByAddress(ip(10, 0, 0, 2));
        QVERIFY(list.IsModified());
        QCOMPARE(list.GetCount(), 2);
        QCOMPARE(list.FindByAddress(ip(10, 0, 0, 3)), 1);
    }
    QCOMPARE(readAll(file), record(10, 0, 0, 1, "A", 1) + record(10, 0, 0, 3, "C", 1));
}

void TestCListaContatos::getAtOutOfRange()
{
    CListaContatos list(path(u"contatos.lst"_s));
    list.AddOrUpdate(ip(10, 0, 0, 1), u"A"_s);
    QCOMPARE(list.GetAt(0).dwAddress, ip(10, 0, 0, 1));
    // Both ends are checked: index 1 in a one-item list and -1 throw std::out_of_range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetAt(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetAt(-1));
    QCOMPARE(list.FindByAddress(ip(10, 0, 0, 2)), -1);
}

void TestCListaContatos::defaultPathRecorded()
{
    // The settings are fresh from init(), so the key is absent.
    QVERIFY(!platform::Settings().contains(u"CaminhoContatos"_s));
    const QString expected = platform::programFolder() + u"contatos.lst"_s;
    // programFolder() returns native separators, and the default path lies under the overridden
    // program folder.
    QVERIFY(expected.startsWith(QDir::toNativeSeparators(path(u"prog"_s))));
    {
        // The default constructor takes its path from CaminhoContatos. With the key missing, it
        // writes the default back into the settings at construction, before any save.
        CListaContatos list;
        QCOMPARE(list.GetPath(), expected);
        QCOMPARE(platform::Settings().string(u"CaminhoContatos"_s), expected);
        list.AddOrUpdate(ip(10, 0, 0, 1), u"A"_s);
    }
    QCOMPARE(readAll(expected).size(), 36);

    // An empty value counts as missing.
    QVERIFY(platform::Settings().setString(u"CaminhoContatos"_s, QString()));
    CListaContatos again;
    QCOMPARE(again.GetPath(), expected);
    QCOMPARE(again.GetCount(), 1);
    QCOMPARE(platform::Settings().string(u"CaminhoContatos"_s), expected);
}

void TestCListaContatos::configuredPathUsed()
{
    // A configured path is used as it stands and left unchanged in the settings.
    const QString file = path(u"elsewhere.lst"_s);
    writeAll(file, record(10, 7, 7, 7, "SEVEN", 1));
    QVERIFY(platform::Settings().setString(u"CaminhoContatos"_s, file));
    CListaContatos list;
    QCOMPARE(list.GetPath(), file);
    QCOMPARE(list.GetName(ip(10, 7, 7, 7)), u"SEVEN"_s);
    QCOMPARE(platform::Settings().string(u"CaminhoContatos"_s), file);
}

void TestCListaContatos::mergeOfLiveInstances_data()
{
    QTest::addColumn<bool>("sendThreadFirst");
    QTest::newRow("send thread saves first") << true;
    QTest::newRow("dialog saves first") << false;
}

void TestCListaContatos::mergeOfLiveInstances()
{
    QFETCH(bool, sendThreadFirst);
    const QString file = path(u"contatos.lst"_s);
    writeAll(file, record(10, 0, 0, 1, "A", 1) + record(10, 0, 0, 2, "B", 1) +
                       record(10, 0, 0, 3, "C", 1));

    // Three live lists, all loaded with the same three records before any of them saves.
    auto sendThread = std::make_unique<CListaContatos>(file);
    auto dialog = std::make_unique<CListaContatos>(file);
    auto reception = std::make_unique<CListaContatos>(file);
    dialog->RemoveByAddress(ip(10, 0, 0, 2));
    sendThread->AddOrUpdate(ip(10, 0, 0, 1), u"A2"_s);
    sendThread->AddOrUpdate(ip(10, 0, 0, 3), QString());
    sendThread->AddOrUpdate(ip(10, 0, 0, 4), u"D"_s);
    reception->AddOrUpdate(ip(10, 0, 0, 5), u"E"_s);

    // Whichever list saves first, a later save must not undo the earlier changes, so the checks
    // below have to hold for both orders of destruction.
    if (sendThreadFirst) {
        sendThread.reset();
        reception.reset();
        dialog.reset();
    } else {
        dialog.reset();
        reception.reset();
        sendThread.reset();
    }

    CListaContatos result(file);
    QCOMPARE(result.GetCount(), 4);
    QCOMPARE(result.FindByAddress(ip(10, 0, 0, 2)), -1); // the deletion holds
    QCOMPARE(result.GetName(ip(10, 0, 0, 1)), u"A2"_s);  // the update holds
    QCOMPARE(result.GetAt(result.FindByAddress(ip(10, 0, 0, 3))).bNamed, quint8(0));
    QCOMPARE(result.GetName(ip(10, 0, 0, 3)), u"C"_s);
    QCOMPARE(result.GetName(ip(10, 0, 0, 4)), u"D"_s); // both additions hold
    QCOMPARE(result.GetName(ip(10, 0, 0, 5)), u"E"_s);
    // Records already in the file keep their places ahead of the additions.
    QCOMPARE(result.GetAt(0).dwAddress, ip(10, 0, 0, 1)); // file order kept
    QCOMPARE(result.GetAt(1).dwAddress, ip(10, 0, 0, 3));
}

void TestCListaContatos::concurrentSavesKeepEveryContact()
{
    const QString file = path(u"contatos.lst"_s);
    constexpr int kPerThread = 40;
    const auto worker = [&file](int group) {
        for (int i = 1; i <= kPerThread; ++i) {
            // Each pass opens a list, adds one contact and destroys it, so every addition is a
            // separate save racing the other thread's saves.
            CListaContatos list(file);
            list.AddOrUpdate(ip(10, group, 0, i), u"H%1-%2"_s.arg(group).arg(i));
        }
    };
    std::unique_ptr<QThread> a(QThread::create(worker, 1));
    std::unique_ptr<QThread> b(QThread::create(worker, 2));
    a->start();
    b->start();
    // Bounded waits, so a hang fails the test instead of blocking it.
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));

    CListaContatos result(file);
    QCOMPARE(result.GetCount(), 2 * kPerThread);
    for (int group : {1, 2})
        for (int i = 1; i <= kPerThread; ++i)
            QCOMPARE(result.GetName(ip(10, group, 0, i)), u"H%1-%2"_s.arg(group).arg(i));
    // No lock file may remain beside the list once both threads are done.
    QVERIFY(!QFile::exists(file + u".lock"_s));
}

void TestCListaContatos::saveFailsReportsMessage()
{
    // A regular file where a folder should be: no user, not even root, can write below it.
    writeAll(path(u"blocker"_s), "x");
    const QString badFile = path(u"blocker/contatos.lst"_s);
    // The program folder moves under the blocker too, so the default path fails as well and cannot
    // save the list.
    platform::setProgramFolderOverride(path(u"blocker/prog"_s));
    const QString defaultPath = CListaContatos::GetDefaultPath();

    CListaContatos list(badFile);
    list.AddOrUpdate(ip(10, 0, 0, 1), u"A"_s);
    // The error names the default path, and afterwards the list's own path is the default one.
    const Status saved = list.Save();
    QVERIFY(!saved.ok());
    QCOMPARE(saved.error(), u"Erro criando arquivo de contatos %1\n"_s.arg(defaultPath));
    // A failed save clears the modified flag while the contacts stay in memory.
    QVERIFY(!list.IsModified());
    QCOMPARE(list.GetPath(), defaultPath);
    QCOMPARE(list.GetName(ip(10, 0, 0, 1)), u"A"_s); // the list itself is kept

    // At destruction the failure goes to the log, not to a crash or a box.
    {
        CListaContatos doomed(defaultPath);
        doomed.AddOrUpdate(ip(10, 0, 0, 2), u"B"_s);
        // The expected warning is registered before the scope closes, because the destructor logs
        // it there. It lacks the trailing newline that Save's error carries.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(u"Erro criando arquivo de contatos %1"_s.arg(defaultPath)));
    }
}

void TestCListaContatos::saveFallsBackToDefaultPath()
{
    writeAll(path(u"blocker"_s), "x");
    const QString badFile = path(u"blocker/contatos.lst"_s);
    // The configured path cannot be written.
    QVERIFY(platform::Settings().setString(u"CaminhoContatos"_s, badFile));
    const QString defaultPath = platform::programFolder() + u"contatos.lst"_s;
    {
        CListaContatos list;
        QCOMPARE(list.GetPath(), badFile);
        list.AddOrUpdate(ip(10, 0, 0, 1), u"A"_s);
        // Save() succeeds by writing to the default path, and from then on the list and the
        // setting both point there.
        QVERIFY(list.Save());
        QCOMPARE(list.GetPath(), defaultPath);
    }
    QCOMPARE(readAll(defaultPath), record(10, 0, 0, 1, "A", 1));
    QCOMPARE(platform::Settings().string(u"CaminhoContatos"_s), defaultPath);
}

QTEST_GUILESS_MAIN(TestCListaContatos)
#include "TestCListaContatos.moc"
