#include "app/SingleInstance.h"

#include "platform/Logging.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// What a later start sends, and what the running one answers once it has acted.
constexpr char kNewNoteRequest[] = "new-note\n";
constexpr char kQuitRequest[] = "quit\n";
constexpr char kDone[] = "ok\n";
// The answer to a quit when some notes could not be written.
constexpr char kNotAllWritten[] = "unsaved\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxRequest = 64;

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// Only characters that are safe in a file name and a pipe name.
QString safePart(const QString& text)
{
    QString out = text;
    static const QRegularExpression unsafe(u"[^A-Za-z0-9._-]"_s);
    out.replace(unsafe, u"_"_s);
    return out.left(40);
}

QString userName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QDir::home().dirName();
    return user;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::defaultName(const QString& displayArgument)
{
    const QString platform = QGuiApplication::platformName();
    QString display;
    if (platform == "xcb"_L1) {
        display = displayArgument.isEmpty() ? qEnvironmentVariable("DISPLAY") : displayArgument;
        // ":0" and ":0.0" are the same display.
        static const QRegularExpression screen(u"(:\\d+)\\.\\d+$"_s);
        display.replace(screen, u"\\1"_s);
    } else if (platform.startsWith("wayland"_L1)) {
        display = qEnvironmentVariable("WAYLAND_DISPLAY", u"wayland-0"_s);
    }
    // Runs with settings or a program folder of their own share nothing with the user's.
    const QByteArray where =
        (platform::Settings().location() + u'\n' + platform::programFolderPath()).toUtf8();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(where, QCryptographicHash::Sha256).toHex().left(12));
    return u"quillpost-%1-%2%3-%4"_s.arg(safePart(userName()), safePart(platform),
                                         display.isEmpty() ? QString() : u"-"_s + safePart(display),
                                         hash);
}

QString SingleInstance::lockPath() const
{
    return runtimeFolder() + u'/' + m_name + u".lock"_s;
}

QString SingleInstance::socketName() const
{
#ifdef Q_OS_WIN
    // A pipe name: the pipe namespace is the machine's, and the name holds the user.
    return m_name;
#else
    return runtimeFolder() + u'/' + m_name + u".socket"_s;
#endif
}

Result<SingleInstance::Role> SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Stale only when its process is gone, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return Role::First;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // No lock can be made there: better one run too many than none.
        qCWarning(lcApp).noquote()
            << QCoreApplication::translate("SingleInstance",
                                           "não foi possível criar %1; outro Quillpost nesta "
                                           "tela não será percebido")
                   .arg(QDir::toNativeSeparators(lockPath()));
        m_lock.reset();
        return Role::First;
    }
    m_lock.reset();
    if (askRunning())
        return Role::HandedOver;
    return Error{QCoreApplication::translate("SingleInstance",
                                             "O Quillpost já está aberto nesta tela, mas não "
                                             "respondeu.")};
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // Only this user may hand requests over.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket that is still there belongs to a run that was killed: the lock is ours now.
    QLocalServer::removeServer(socketName());
    if (!m_server->listen(socketName())) {
        qCWarning(lcApp).noquote()
            << QCoreApplication::translate("SingleInstance",
                                           "outro Quillpost nesta tela não poderá chamar este: %1")
                   .arg(m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { m_quitCallers.removeAll(socket); });
    // A caller that says nothing is dropped.
    auto* silence = new QTimer(socket);
    silence->setSingleShot(true);
    connect(silence, &QTimer::timeout, socket, [socket] { socket->abort(); });
    silence->start(m_timeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, silence] {
        if (m_quitCallers.contains(socket))
            return; // it waits for its answer; nothing more is read from it
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxRequest)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(kMaxRequest);
        if (line == kQuitRequest) {
            // Answered once the notes are written, however long that takes.
            silence->stop();
            if (!m_quitCallers.contains(socket))
                m_quitCallers << socket;
            Q_EMIT quitRequested();
            return;
        }
        if (line == kNewNoteRequest)
            Q_EMIT newNoteRequested();
        socket->write(kDone);
        socket->disconnectFromServer();
    });
}

void SingleInstance::answerQuit(const QStringList& unsavedNotes)
{
    if (m_quitCallers.isEmpty())
        return;
    // A caller may start the program again as soon as it hears: this run lets go of the lock
    // and the socket first, so that the new one is the first and not handed over to this.
    if (m_server)
        m_server->close(); // the connections made stay
    if (m_lock)
        m_lock->unlock();
    const QByteArray answer = unsavedNotes.isEmpty() ? kDone : kNotAllWritten;
    for (QLocalSocket* socket : std::exchange(m_quitCallers, {})) {
        socket->write(answer);
        // A local socket takes a line at once; a caller that went away costs a second at most.
        socket->waitForBytesWritten(1000);
        socket->disconnectFromServer();
    }
}

bool SingleInstance::isHeld() const
{
    if (!QFileInfo::exists(lockPath()))
        return false;
    // A lock whose process is gone is no run: taking it tells.
    QLockFile probe(lockPath());
    probe.setStaleLockTime(0);
    if (!probe.tryLock(0))
        return probe.error() == QLockFile::LockFailedError;
    probe.unlock();
    return false;
}

Status SingleInstance::requestQuit()
{
    const Error notRunning{
        QCoreApplication::translate("SingleInstance", "Nenhum Quillpost está aberto nesta tela.")};
    const Error noAnswer{QCoreApplication::translate(
        "SingleInstance", "O Quillpost aberto nesta tela não respondeu a tempo.")};
    // Writing every note may take the storage thread a while: twice a hand-over's time.
    QDeadlineTimer deadline(2 * qint64(m_timeoutMs));
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketName());
        if (!socket.waitForConnected(int(std::min<qint64>(deadline.remainingTime(), 1000)))) {
            // No socket and no live lock: nothing runs. A live lock without its socket yet is a
            // run still starting: asked again in a moment.
            if (!isHeld())
                return notRunning;
            QThread::msleep(100);
            continue;
        }
        socket.write(kQuitRequest);
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return noAnswer;
        QByteArray answer;
        while (!answer.endsWith('\n') && answer.size() <= kMaxRequest && !deadline.hasExpired() &&
               socket.waitForReadyRead(int(deadline.remainingTime())))
            answer += socket.read(kMaxRequest);
        if (answer == kDone)
            return Status::success();
        if (answer == kNotAllWritten)
            return Error{QCoreApplication::translate(
                "SingleInstance", "O Quillpost foi encerrado, mas algumas notas não puderam ser "
                                  "gravadas.")};
        return noAnswer;
    }
    return noAnswer;
}

bool SingleInstance::askRunning()
{
    // The running one may be between its lock and its socket: a few tries, bounded in time.
    QDeadlineTimer deadline(m_timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketName());
        if (socket.waitForConnected(int(std::min<qint64>(deadline.remainingTime(), 1000)))) {
            socket.write(kNewNoteRequest);
            if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
                return false;
            QByteArray answer;
            while (!answer.endsWith('\n') && !deadline.hasExpired() &&
                   socket.waitForReadyRead(int(deadline.remainingTime())))
                answer += socket.read(kMaxRequest);
            return answer == kDone;
        }
        QThread::msleep(100);
    }
    return false;
}
