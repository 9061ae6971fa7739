// One desktop per user and display, in one process: a later claim hands over to the holder,
// which hears of it once; a holder that does not answer is an error, not a second run.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDesktopSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void laterClaimHandsOverToTheHolder();
    void silentHolderIsAnError();
    void leftoverSocketIsTakenOver();
    void otherNamesAreOtherInstances();
    void quitIsAnsweredOnceTheNotesAreWritten_data();
    void quitIsAnsweredOnceTheNotesAreWritten();
    void quitWithNothingRunningIsAnError_data();
    void quitWithNothingRunningIsAnError();
    void quitToASilentHolderIsAnError();

private:
    QTemporaryDir m_runtime;
};

void TestDesktopSingleInstance::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

void TestDesktopSingleInstance::laterClaimHandsOverToTheHolder()
{
    SingleInstance first(u"quillpost-test-a"_s);
    QSignalSpy requests(&first, &SingleInstance::newNoteRequested);
    const Result<SingleInstance::Role> claimed = first.claim();
    QVERIFY(claimed.ok());
    QCOMPARE(claimed.value(), SingleInstance::Role::First);
    QVERIFY(QFile::exists(first.lockPath()));
    QVERIFY(QFile::exists(first.socketName()));

    // The later start blocks while it asks: on a thread of its own, as in a process of its own.
    std::optional<Result<SingleInstance::Role>> later;
    QThread* thread = QThread::create([&later] {
        SingleInstance second(u"quillpost-test-a"_s);
        second.setHandOverTimeout(10000);
        later = second.claim();
    });
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 15000);
    delete thread;
    QVERIFY(later.has_value());
    QVERIFY2(later->ok(), later->ok() ? "" : qPrintable(later->error()));
    QCOMPARE(later->value(), SingleInstance::Role::HandedOver);
    QCOMPARE(requests.count(), 1);
    // The holder still holds.
    QLockFile probe(first.lockPath());
    QVERIFY(!probe.tryLock(0));
}

void TestDesktopSingleInstance::silentHolderIsAnError()
{
    // A live process (this one) holds the lock, and nothing answers on the socket.
    SingleInstance instance(u"quillpost-test-b"_s);
    QLockFile held(instance.lockPath());
    QVERIFY(held.tryLock(0));
    instance.setHandOverTimeout(300);
    const Result<SingleInstance::Role> claimed = instance.claim();
    QVERIFY(!claimed.ok());
    QVERIFY2(claimed.error().contains(u"não respondeu"_s), qPrintable(claimed.error()));
}

void TestDesktopSingleInstance::leftoverSocketIsTakenOver()
{
    SingleInstance instance(u"quillpost-test-c"_s);
    // A socket file nobody listens on any more, as a killed run leaves it: bound, never
    // unlinked.
    const QByteArray path = QFile::encodeName(instance.socketName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo(instance.socketName()).exists());
    QSignalSpy requests(&instance, &SingleInstance::newNoteRequested);
    const Result<SingleInstance::Role> claimed = instance.claim();
    QVERIFY(claimed.ok());
    QCOMPARE(claimed.value(), SingleInstance::Role::First);
    // It listens there now.
    QLocalSocket caller;
    caller.connectToServer(instance.socketName());
    QVERIFY(caller.waitForConnected(2000));
    caller.write("new-note\n");
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 5000);
}

void TestDesktopSingleInstance::otherNamesAreOtherInstances()
{
    SingleInstance one(u"quillpost-test-d"_s);
    SingleInstance other(u"quillpost-test-e"_s);
    QCOMPARE(one.claim().value(), SingleInstance::Role::First);
    QCOMPARE(other.claim().value(), SingleInstance::Role::First);
}

void TestDesktopSingleInstance::quitIsAnsweredOnceTheNotesAreWritten_data()
{
    QTest::addColumn<QStringList>("unsaved");
    QTest::addColumn<QString>("error"); // empty: success
    QTest::newRow("every note written") << QStringList() << QString();
    QTest::newRow("a note not written")
        << QStringList{u"\"a\": disco cheio"_s}
        << u"O Quillpost foi encerrado, mas algumas notas não puderam ser gravadas."_s;
}

void TestDesktopSingleInstance::quitIsAnsweredOnceTheNotesAreWritten()
{
    QFETCH(QStringList, unsaved);
    QFETCH(QString, error);
    SingleInstance running(u"quillpost-test-q"_s);
    QSignalSpy quits(&running, &SingleInstance::quitRequested);
    QSignalSpy newNotes(&running, &SingleInstance::newNoteRequested);
    QCOMPARE(running.claim().value(), SingleInstance::Role::First);

    std::optional<Status> asked;
    QThread* thread = QThread::create([&asked] {
        SingleInstance caller(u"quillpost-test-q"_s);
        caller.setHandOverTimeout(10000);
        asked = caller.requestQuit();
    });
    thread->start();
    QTRY_COMPARE_WITH_TIMEOUT(quits.count(), 1, 10000);
    // The caller waits while the notes are being written, however long the event loop turns.
    QTest::qWait(300);
    QVERIFY(!thread->isFinished());
    QCOMPARE(newNotes.count(), 0);
    running.answerQuit(unsaved);
    QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 15000);
    delete thread;
    QVERIFY(asked.has_value());
    QCOMPARE(asked->ok() ? QString() : asked->error(), error);
    QCOMPARE(quits.count(), 1);
    // The lock and the socket are free for the next start as soon as the caller hears.
    SingleInstance next(u"quillpost-test-q"_s);
    const Result<SingleInstance::Role> claimed = next.claim();
    QVERIFY(claimed.ok());
    QCOMPARE(claimed.value(), SingleInstance::Role::First);
}

void TestDesktopSingleInstance::quitWithNothingRunningIsAnError_data()
{
    QTest::addColumn<bool>("staleLock"); // a killed run's lock is there
    QTest::newRow("no lock") << false;
    QTest::newRow("stale lock") << true;
}

void TestDesktopSingleInstance::quitWithNothingRunningIsAnError()
{
    QFETCH(bool, staleLock);
    SingleInstance caller(u"quillpost-test-r"_s);
    caller.setHandOverTimeout(10000);
    if (staleLock) {
        // A lock as this program writes it, naming a process that is gone: a child that has
        // ended and been reaped.
        QByteArray content;
        {
            QLockFile mine(caller.lockPath());
            QVERIFY(mine.tryLock(0));
            content = readAll(caller.lockPath());
            mine.unlock();
        }
        QProcess gone;
        gone.start(u"true"_s, {});
        QVERIFY(gone.waitForStarted(5000));
        const qint64 gonePid = gone.processId();
        QVERIFY(gonePid > 0);
        QVERIFY(gone.waitForFinished(5000));
        const qsizetype end = content.indexOf('\n');
        QVERIFY(end > 0);
        content = QByteArray::number(gonePid) + content.mid(end);
        QFile lock(caller.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QCOMPARE(lock.write(content), content.size());
        lock.close();
        QLockFile probe(caller.lockPath());
        probe.setStaleLockTime(0);
        qint64 pid = 0;
        QString host, app;
        QVERIFY(probe.getLockInfo(&pid, &host, &app));
        QCOMPARE(pid, gonePid);
    }
    // Told at once (the time-out is long): the answer says nothing runs, not that it was silent.
    const Status asked = caller.requestQuit();
    QVERIFY(!asked.ok());
    QCOMPARE(asked.error(), u"Nenhum Quillpost está aberto nesta tela."_s);
    // A killed run's lock is cleared on the way.
    QVERIFY(!QFileInfo::exists(caller.lockPath()));
}

void TestDesktopSingleInstance::quitToASilentHolderIsAnError()
{
    // A live process (this one) holds the lock, and a socket that takes the request but never
    // answers.
    SingleInstance caller(u"quillpost-test-s"_s);
    QLockFile held(caller.lockPath());
    QVERIFY(held.tryLock(0));
    QLocalServer silent;
    QVERIFY(silent.listen(caller.socketName()));
    caller.setHandOverTimeout(300);
    const Status asked = caller.requestQuit();
    QVERIFY(!asked.ok());
    QCOMPARE(asked.error(), u"O Quillpost aberto nesta tela não respondeu a tempo."_s);
}

QTEST_GUILESS_MAIN(TestDesktopSingleInstance)
#include "TestDesktopSingleInstance.moc"
