#pragma once

#include "base/Result.h"

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One desktop program per user and display: the first start holds a lock file and a local
// socket in the user's runtime folder; a later start hands over to it and ends, so that two
// listeners and two tray icons never fight over one notes folder. A lock left by a killed run
// is stale once its process is gone, and its socket is taken over with it.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role
    {
        First,      // this run is the one: it listens for later starts
        HandedOver, // another run has it and took the request: this one ends
    };

    // name tells this instance from others (user, display, settings); see defaultName().
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The name for this user on the display the application runs on. Runs pointed at other
    // settings or another program folder (tests, QUILLPOST_SETTINGS) are instances of their
    // own, since they share no notes. Needs the GUI application to exist.
    static QString defaultName(const QString& displayArgument = {});

    // Takes the lock and listens, or asks the run that holds it for a new note. An error when
    // a run holds the lock but does not answer. Where the runtime folder cannot hold a lock,
    // this run goes on alone (First) and says why.
    Result<Role> claim();

    // `quillpost --quit`: asks the run that holds this name to write every note and end, and
    // waits (bounded) for its word that it did. An error, with the user's text, when none
    // runs, when it does not answer in time, or when some notes could not be written.
    Status requestQuit();
    // Tells every caller of requestQuit() that the notes are written (or which could not be),
    // waiting a moment for each to get it: the event loop is over by then.
    void answerQuit(const QStringList& unsavedNotes);

    // Where the lock and the socket live.
    QString lockPath() const;
    QString socketName() const;

    // How long a later start waits for the running one to answer; --quit waits twice as long,
    // for the notes to be written.
    void setHandOverTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

Q_SIGNALS:
    // A later start asked for a new note.
    void newNoteRequested();
    // `quillpost --quit` asked this run to end; answerQuit() tells it once the notes are
    // written.
    void quitRequested();

private:
    bool listen();
    bool askRunning();
    void serve(QLocalSocket* socket);
    bool isHeld() const;

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QList<QLocalSocket*> m_quitCallers;
    // Long enough for a run that is still loading many notes to turn its event loop.
    int m_timeoutMs = 15000;
};
