#pragma once

// The desktop program run as the user runs it, in a process of its own, for the tests that
// start, signal and end it.
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

inline quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress(u"127.0.0.1"_s), 0) ? probe.serverPort() : 0;
}

// The desktop program in its own process, with its own settings, notes and port: offscreen, or
// on the display the test runs on.
class DesktopProcess
{
public:
    explicit DesktopProcess(const TempEnvironment& env, bool offscreen = true) : m_port(freePort())
    {
        m_folder = env.path() + u"/notes/"_s;
        QDir().mkpath(m_folder);
        platform::Settings settings;
        settings.setString(u"PathNotes"_s, m_folder);
        settings.setDword(u"Porta"_s, m_port);
        settings.setString(u"EnderecoEscuta"_s, u"127.0.0.1"_s);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(u"QUILLPOST_SETTINGS"_s, env.settingsFile());
        e.insert(u"QUILLPOST_DATA_DIR"_s, env.programFolder());
        if (offscreen)
            e.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // The lock and socket that keep one desktop per user and display live here.
        m_runtime = env.path() + u"/run"_s;
        QDir().mkpath(m_runtime);
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        e.insert(u"XDG_RUNTIME_DIR"_s, m_runtime);
        m_process.setProcessEnvironment(e);
    }
    ~DesktopProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString folder() const { return m_folder; }
    QString runtimeFolder() const { return m_runtime; }
    quint16 port() const { return m_port; }
    QProcess& process() { return m_process; }

    // Starts it and waits (bounded) until it answers on its port, which it opens before it
    // loads the notes; a short pause then lets the loading finish.
    bool start(const QStringList& arguments = {},
               const QHostAddress& address = QHostAddress(u"127.0.0.1"_s), quint16 port = 0)
    {
        if (port == 0)
            port = m_port;
        m_process.start(QStringLiteral(QUILLPOST_BINARY), arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(address, port);
            if (probe.waitForConnected(200)) {
                QTest::qWait(300);
                return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(100);
        }
        return false;
    }

    bool signal(int number) { return ::kill(pid_t(m_process.processId()), number) == 0; }

    // Waits (bounded) until the program has said text on its standard error; all it said.
    QString waitToSay(const QString& text, int milliseconds = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_said.contains(text) && timer.elapsed() < milliseconds &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            m_said += QString::fromUtf8(m_process.readAllStandardError());
        }
        m_said += QString::fromUtf8(m_process.readAllStandardError());
        return m_said;
    }

    // Another start of the program with the same environment; returns it once it has ended.
    std::unique_ptr<QProcess> runAgain(const QStringList& arguments = {})
    {
        auto other = std::make_unique<QProcess>();
        other->setProcessEnvironment(m_process.processEnvironment());
        other->start(QStringLiteral(QUILLPOST_BINARY), arguments);
        other->waitForFinished(20000);
        return other;
    }

private:
    QString m_folder;
    QString m_runtime;
    quint16 m_port;
    QProcess m_process;
    QString m_said;
};
