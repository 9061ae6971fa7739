#pragma once

#include "base/Ipv4.h"
#include "base/Result.h"
#include "notes/NoteRecord.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {
class JoinedThread;
}

// This computer's host name, or the empty string.
QString GetLocalHostName();

// Sends one note to its recipients, one after another, on a thread of its own. The note is a
// snapshot taken when the send starts, so nothing here touches a window. The signals are emitted
// on the send thread and reach receivers on other threads queued, carrying values.
class CEnviaNote : public QObject
{
    Q_OBJECT
public:
    explicit CEnviaNote(QObject* parent = nullptr);
    ~CEnviaNote() override; // waits for a send in progress

    // Waits for the previous send, then starts the send thread.
    void SendNote(const NoteRecord& snapshot, const QStringList& recipients, bool closeAtSend);
    // Returns when the latest send has ended (at once when there is none).
    void WaitForSend();
    bool isSending() const;
    // Deletes this object once no send runs: at once (later in the event loop) when none does,
    // else when the send's thread has ended. For a sender whose window has gone.
    void deleteWhenIdle();

    // Options for later sends (command line, tests); by default the settings' port and any
    // local address, and the computer's host name.
    void setPort(quint16 port) { m_port = port; }
    void setLocalAddress(const QHostAddress& address) { m_localAddress = address; }
    void setLocalHostName(const QString& name) { m_localHostName = name; }
    // How long each step may wait without progress, and how long the receiver may take to
    // confirm a note its system holds whole; the settings' unless set (0: the settings').
    void setTimeouts(int connectMs, int readMs, int confirmMs = 0);

Q_SIGNALS:
    // Before connecting (the contact's name, the recipient as chosen) and after the
    // identification (the responder's host name and dotted address).
    void progress(const QString& name, const QString& address);
    // A served recipient's address, for each one after all were tried.
    void result(const QString& address);
    // Once at the end: 0 when every recipient was served, 2 when one was not.
    void finished(int code);
    // After finished(0) when the note is to close once sent.
    void closeRequested();
    // A recipient not served, at once, with the reason (for the command line).
    void recipientFailed(const QString& recipient, const QString& reason);
    // How much of the payload went out to the recipient being served: 0 as it starts, a few
    // times a second while it goes, and once at its end.
    void payloadProgress(qint64 sent, qint64 total);
    // A recipient served, at once: as chosen, the responder's address and host name.
    void recipientServed(const QString& recipient, const QString& address, const QString& hostName);

private:
    // One recipient of a send.
    struct tagThreadParam
    {
        QString szAddress;  // as chosen; the responder's dotted address once connected
        QString szHostName; // the responder's host name, whole
        bool bSent = false; // every byte went out and the connection closed cleanly
        quint16 port = 0;   // chosen with the recipient ("HOST:PORT"); 0: the usual one
        // The address as the user sees it: with the port when one was chosen.
        QString shownAddress() const
        {
            return port ? szAddress + u':' + QString::number(port) : szAddress;
        }
    };

    struct Options
    {
        quint16 port;
        QHostAddress localAddress;
        QByteArray hostName; // Windows-1252
        int connectTimeoutMs;
        int readTimeoutMs;
        int confirmTimeoutMs;
        QString error; // a setting that makes every send wrong
    };

    void SendThread(const NoteRecord& note, const QStringList& recipients, bool closeAtSend,
                    const Options& options);
    Status SendToRecipient(tagThreadParam& param, const NoteRecord& note, const Options& options);

    void threadEnded();

    std::unique_ptr<platform::JoinedThread> m_thread;
    bool m_threadEnded = true; // the latest send's thread has ended, as this thread has seen
    bool m_deleteWhenIdle = false;
    quint64 m_sendCount = 0;
    quint16 m_port = 0; // 0: the settings'
    QHostAddress m_localAddress;
    std::optional<QString> m_localHostName;
    int m_connectTimeoutMs = 0; // 0: the settings'
    int m_readTimeoutMs = 0;
    int m_confirmTimeoutMs = 0;
};
