/*
 * Tests platform::Shell. The shell writes a copy of an attachment through the caller's Writer,
 * passes its path to a Launcher, and acts on the Opened answer. Watched copies are deleted when
 * their program ends, handed-off ones stay until the shell goes, and failed ones are deleted at
 * once and reported. Each copy sits in its own subfolder of the private folder, so copies with the
 * same name never collide. StandInPrograms relaunches this test executable as the child program;
 * main spots the variable and reads stdin to its end, so closing the child's input ends it and
 * fires the shell's callback.
 */
#include "notes/CMemoryStream.h"
#include "platform/FileNames.h"
#include "platform/Shell.h"

#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::Shell;

namespace {

// Run with this variable set, the test program is the stand-in for a desktop program: it reads
// its input until the test closes it, then ends.
constexpr char kStandInVariable[] = "QUILLPOST_TEST_STAND_IN";

// Stands in for the desktop's programs: each opened file gets this program as a stand-in that
// runs until the test closes its input, and the shell hears when it ends.
class StandInPrograms
{
public:
    // The path and the copy's bytes are recorded at launch, before the shell can delete the file.
    // The process is the connection's context, so the callback goes away with it. A process that
    // does not start in 5 s is dropped and reported as Failed.
    Shell::Opened launch(const QString& path, std::function<void()> ended)
    {
        opened << path;
        contents << readFile(path); // what the program would read
        auto process = std::make_unique<QProcess>();
        QObject::connect(process.get(), &QProcess::finished, process.get(),
                         [ended = std::move(ended)] { ended(); });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kStandInVariable), u"1"_s);
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), {});
        if (!process->waitForStarted(5000))
            return Shell::Opened::Failed;
        programs.push_back(std::move(process));
        return Shell::Opened::Watched;
    }
    Shell::Launcher launcher()
    {
        // The lambda captures this, so every test declares the programs before the shell, making
        // the programs outlive it.
        return [this](const QString& path, std::function<void()> ended) {
            return launch(path, std::move(ended));
        };
    }
    // Ends the i-th program and waits until the shell has heard of it.
    bool end(size_t i)
    {
        QProcess& process = *programs.at(i);
        // Closing the write channel gives the child end-of-file, which ends its read loop.
        process.closeWriteChannel();
        return process.waitForFinished(5000);
    }
    ~StandInPrograms()
    {
        for (auto& process : programs) {
            // Disconnecting first keeps killed children from calling ended into a shell that may
            // already be gone.
            process->disconnect();
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // Indexes follow launch order; programs holds only the started processes.
    QStringList opened;
    QList<QByteArray> contents;
    std::vector<std::unique_ptr<QProcess>> programs;
};

// Writes the copy as the attachments dialog does.
Shell::Writer writerOf(const QByteArray& bytes)
{
    return [bytes](const QString& path) {
        // The bytes are captured by value, so the writer stays valid after the caller's array
        // goes.
        return CMemoryStream::fromBytes(bytes).WriteToFile(path, true);
    };
}

#ifdef Q_OS_UNIX
QFile::Permissions ownerOnlyFolder()
{
    // For 0700, Qt reports the User bits alongside the Owner bits when the current user owns the
    // file, so both sets are expected.
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
           QFile::WriteUser | QFile::ExeUser;
}
#endif

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyIsPrivateAndDeletedWhenItsProgramEnds();
    void eachCopyGoesWithItsOwnProgram();
    void hostileNamesStayInsidePrivateFolder_data();
    void hostileNamesStayInsidePrivateFolder();
    void handedOffCopyStaysUntilShellGoes();
    void failedOpenDeletesCopyAndReports();
    void failedWriteLeavesNothing();
    void tooLongNameIsRefused();
    void programOutlivingShell();
};

void TestShell::copyIsPrivateAndDeletedWhenItsProgramEnds()
{
    StandInPrograms programs;
    Shell shell(programs.launcher());
    const Status opened = shell.openCopy(u"report.txt"_s, writerOf("hello"));
    QVERIFY2(opened.ok(), qPrintable(opened.error()));

    // Nothing waited for the program: it still runs and its copy is there.
    QCOMPARE(programs.opened.size(), 1);
    // Still running proves that openCopy returned without waiting for the program.
    QCOMPARE(programs.programs.at(0)->state(), QProcess::Running);
    const QString path = programs.opened.at(0);
    QCOMPARE(QFileInfo(path).fileName(), u"report.txt"_s);
    QCOMPARE(programs.contents.at(0), QByteArray("hello"));
    QVERIFY(QFile::exists(path));
    QVERIFY(path.startsWith(shell.privateFolder() + u'/'));
    QCOMPARE(shell.watchedCount(), 1);

#ifdef Q_OS_UNIX
    // Readable by this user only, folders and file. (Windows has no such mode bits: the
    // temporary folder is the user's own there.)
    QCOMPARE(QFile::permissions(shell.privateFolder()), ownerOnlyFolder());
    // The copy's own subfolder is owner-only too, not just the private folder.
    QCOMPARE(QFile::permissions(QFileInfo(path).absolutePath()), ownerOnlyFolder());
    // Only group and other read and write bits are checked, so the owner's mode on the file is
    // left open.
    QCOMPARE(QFile::permissions(path) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
#endif

    QVERIFY(programs.end(0));
    // Deletion follows the ended callback, so it is polled with events processed for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 5000);
    // The copy's subfolder goes with it, while the private folder stays for later copies.
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    QCOMPARE(shell.watchedCount(), 0);
    QVERIFY(QFileInfo(shell.privateFolder()).isDir());
}

void TestShell::eachCopyGoesWithItsOwnProgram()
{
    StandInPrograms programs;
    Shell shell(programs.launcher());
    // Two of the same name: neither copy replaces the other.
    QVERIFY(shell.openCopy(u"a.txt"_s, writerOf("first")).ok());
    QVERIFY(shell.openCopy(u"a.txt"_s, writerOf("second")).ok());
    QVERIFY(shell.openCopy(u"b.bin"_s, writerOf("third")).ok());
    QCOMPARE(programs.opened.size(), 3);
    // Three distinct paths: the two a.txt copies differ only by their subfolders.
    QCOMPARE(QSet<QString>(programs.opened.begin(), programs.opened.end()).size(), 3);
    QCOMPARE(shell.watchedCount(), 3);

    // Ending the middle program deletes only its copy; the others keep their contents.
    QVERIFY(programs.end(1));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(programs.opened.at(1)), 5000);
    QCOMPARE(readFile(programs.opened.at(0)), QByteArray("first"));
    QCOMPARE(readFile(programs.opened.at(2)), QByteArray("third"));
    QCOMPARE(shell.watchedCount(), 2);

    QVERIFY(programs.end(0));
    QVERIFY(programs.end(2));
    QTRY_VERIFY_WITH_TIMEOUT(shell.watchedCount() == 0, 5000);
    QVERIFY(!QFile::exists(programs.opened.at(0)));
    QVERIFY(!QFile::exists(programs.opened.at(2)));
}

void TestShell::hostileNamesStayInsidePrivateFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    // Only the last path component is kept, after either separator, a drive prefix or a leading
    // slash, and a NUL is removed. ".." becomes kNeutralFileName.
    QTest::newRow("backslash parent") << u"..\\x.txt"_s << u"x.txt"_s;
    QTest::newRow("slash parent") << u"../x.txt"_s << u"x.txt"_s;
    QTest::newRow("absolute") << u"/etc/x"_s << u"x"_s;
    QTest::newRow("drive") << u"C:\\x"_s << u"x"_s;
    QTest::newRow("nul") << u"a"_s + QChar(0) + u"b"_s << u"ab"_s;
    QTest::newRow("dot dot") << u".."_s << platform::kNeutralFileName;
}

void TestShell::hostileNamesStayInsidePrivateFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QList<QString> launched;
    Shell shell([&launched](const QString& path, std::function<void()>) {
        launched << path;
        // HandedOff with no callback kept: the copy must stay, which lets isFile check it.
        return Shell::Opened::HandedOff;
    });
    QVERIFY(shell.openCopy(name, writerOf("x")).ok());
    QCOMPARE(launched.size(), 1);
    const QFileInfo copy(launched.at(0));
    QCOMPARE(copy.fileName(), fileName);
    // The parent's parent is the private folder, so the copy sits one subfolder deep.
    QCOMPARE(QFileInfo(copy.absolutePath()).absolutePath(), shell.privateFolder());
    QVERIFY(copy.isFile());
}

void TestShell::handedOffCopyStaysUntilShellGoes()
{
    QString path;
    auto shell = std::make_unique<Shell>([&path](const QString& p, std::function<void()>) {
        path = p;
        return Shell::Opened::HandedOff;
    });
    QVERIFY(shell->openCopy(u"photo.png"_s, writerOf("png")).ok());
    const QString folder = shell->privateFolder();
    // Even after pending events run, a handed-off copy stays and is not counted as watched.
    QCoreApplication::processEvents();
    QVERIFY(QFile::exists(path));
    QCOMPARE(shell->watchedCount(), 0);
    // Destroying the shell removes the handed-off copy and the whole private folder.
    shell.reset();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(folder));
}

void TestShell::failedOpenDeletesCopyAndReports()
{
    QString path;
    bool existed = false;
    Shell shell([&](const QString& p, std::function<void()>) {
        path = p;
        // Recorded inside the launcher to prove the copy was written before the launch was tried.
        existed = QFile::exists(p);
        return Shell::Opened::Failed;
    });
    const Status opened = shell.openCopy(u"x.odt"_s, writerOf("doc"));
    QVERIFY(!opened.ok());
    QVERIFY(opened.error().contains(u"x.odt"_s));
    QVERIFY(existed);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
}

void TestShell::failedWriteLeavesNothing()
{
    int launches = 0;
    Shell shell([&](const QString&, std::function<void()>) {
        ++launches;
        return Shell::Opened::HandedOff;
    });
    // The writer's Status is returned as it is, nothing is launched, and no subfolder is left
    // behind.
    const Status opened = shell.openCopy(u"x.txt"_s, [](const QString& path) -> Status {
        return Error{u"Erro criando arquivo de note %1\n"_s.arg(path)};
    });
    QVERIFY(!opened.ok());
    QVERIFY(opened.error().startsWith(u"Erro criando arquivo de note "_s));
    QCOMPARE(launches, 0);
    QCOMPARE(QDir(shell.privateFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void TestShell::tooLongNameIsRefused()
{
    int launches = 0;
    int writes = 0;
    Shell shell([&](const QString&, std::function<void()>) {
        ++launches;
        return Shell::Opened::HandedOff;
    });
    // A name of 304 characters is refused before any write or launch, with an error containing
    // "longo demais".
    const Status opened = shell.openCopy(QString(300, u'n') + u".txt"_s, [&](const QString&) {
        ++writes;
        return Status::success();
    });
    QVERIFY(!opened.ok());
    QVERIFY(opened.error().contains(u"longo demais"_s));
    QCOMPARE(writes, 0);
    QCOMPARE(launches, 0);
    QCOMPARE(QDir(shell.privateFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
}

void TestShell::programOutlivingShell()
{
    StandInPrograms programs;
    QString folder;
    {
        Shell shell(programs.launcher());
        QVERIFY(shell.openCopy(u"a.txt"_s, writerOf("a")).ok());
        folder = shell.privateFolder();
    }
    // The run ended before the program: the private folder went with the shell, and the
    // program's end later touches nothing.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(programs.end(0));
    // Lets any late notification of the ended program run; it must not recreate the folder.
    QCoreApplication::processEvents();
    QVERIFY(!QFileInfo::exists(folder));
}

int main(int argc, char* argv[])
{
    // Checked before any QCoreApplication exists, so the child does no test work. It reads stdin
    // until fread returns 0 at end-of-file, then exits 0.
    if (qEnvironmentVariableIsSet(kStandInVariable)) {
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestShell test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestShell.moc"
