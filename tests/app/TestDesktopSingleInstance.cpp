// One desktop per user and display, in one process: a later claim hands over to the holder,
// which hears of it once; a holder that does not answer is an error, not a second run.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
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

class TestDesktopSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void laterClaimHandsOverToTheHolder();
    void silentHolderIsAnError();
    void leftoverSocketIsTakenOver();
    void otherNamesAreOtherInstances();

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

QTEST_GUILESS_MAIN(TestDesktopSingleInstance)
#include "TestDesktopSingleInstance.moc"
