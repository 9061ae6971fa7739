#pragma once

#include "app/CNotifyIcon.h"
#include "base/Result.h"
#include "notes/SaveScheduler.h"
#include "notes/StorageWorker.h"
#include "ui/note/CNoteSerializer.h"
#include "ui/note/INoteOwner.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AutostartAction;
class CListenSocket;
class CNoteDlg;
class NoteLoader;
class COutboxDlg;
class CTrashDlg;
class OutboxDelivery;
struct OutboxEntry;
class DesktopNotifier;
class NoteReceiver;
class PeerDiscovery;
class StorageWorker;
class HotKeys;
class QAction;
class QMenu;
class QMessageBox;
class QTimer;

// The hidden main window: it owns every note window, keeps their files up to date, and saves
// everything when the run ends.
class CQuillpostDlg : public QWidget, public INoteOwner
{
    Q_OBJECT
public:
    // The commands of the tray menu, one action each; the hot keys trigger the same actions,
    // so a command does the same whichever way it is given.
    struct Actions
    {
        QAction* newNote = nullptr;
        QAction* showAll = nullptr;
        QAction* hideAll = nullptr;
        QAction* outbox = nullptr;
        QAction* autostart = nullptr; // checkable: the program starts with the session
        QAction* trash = nullptr;
        QAction* exit = nullptr;
        QAction* about = nullptr;
    };

    // The tray backend is the desktop's notification area unless a test gives its own.
    explicit CQuillpostDlg(const NoteStore& store = NoteStore(),
                           std::unique_ptr<ITrayBackend> tray = nullptr, QWidget* parent = nullptr);
    ~CQuillpostDlg() override;

    // Start-up: listens for notes from other computers and begins reading every note file on a
    // thread of its own; each note is shown as it comes, in file-name order, and notesLoaded()
    // follows the last. Files that cannot be read are reported once, after the last note, and
    // left as they are. An error here (the port is taken) ends the program with its message.
    Status initialize();
    // Between initialize() and notesLoaded(): new notes, Show All and Hide All work meanwhile
    // (the two also for the notes still to come); the outbox starts after.
    bool isLoadingNotes() const;
    // What reads the notes (tests hold the reading up with its hook, before initialize()).
    NoteLoader* noteLoader() const { return m_loader.get(); }

    // A note from another computer: a hidden, unread window. storing is the storage job the
    // receiver stores it with; without one it is handed to the storage thread here.
    // from names the sender in the desktop notification (empty: the note's sender address).
    CNoteDlg* noteArrived(const NoteRecord& note, std::optional<quint64> storing = {},
                          const QString& from = {});
    // Shows the newest unread note; the alert goes on while older ones wait.
    void ShowNextUnread();
    void Alert(bool unread);
    bool isAlerting() const { return m_alerting; }
    // What plays the arrival sound (tests count it); a quiet chime of our own by default.
    void setAlertSound(std::function<void()> play) { m_playSound = std::move(play); }
    CNotifyIcon* trayIcon() const { return m_trayIcon; }
    // What raises the desktop notification of an arrival; the system's service by default.
    void setNotifier(std::unique_ptr<DesktopNotifier> notifier);
    // The notification's action: shows the note it told of and marks it read.
    void showNotifiedNote();
    // The tray menu, built when it is first opened.
    QMenu* trayMenu();
    const Actions& actions() const { return m_actions; }
    // What the autostart action does, off the window thread (tests wait for it).
    AutostartAction* autostart() const { return m_autostart; }
    // The action Alt+Shift plus the letter triggers; null for a letter that has none.
    QAction* hotKeyAction(QChar letter) const;
    CListenSocket* listenSocket() const;

    void AddNote(CNoteDlg* note) override;
    void RemoveNote(CNoteDlg* note) override;
    // What announces this program and finds the others; the system's by default. Set before
    // initialize().
    void setPeerDiscovery(std::unique_ptr<PeerDiscovery> discovery);
    PeerDiscovery* peerDiscovery() const override { return m_discovery.get(); }
    // Hands the note to the outbox, for the recipient on the port of the settings.
    bool queueSend(const NoteRecord& note, const QString& recipient, const QString& name,
                   const QString& reason) override;

    // The outbox's deliverer, on a thread of its own (call it queued). A computer seen on the
    // network goes to its recipientSeen().
    OutboxDelivery* outboxDelivery() const { return m_outbox; }
    // "Fila de saída...": the window of the queued sends, while it is open.
    COutboxDlg* showOutbox();

    // "Notas descartadas...": the window of the notes in the trash, while it is open.
    CTrashDlg* showTrash();
    // Brings the note of that trash file back (on the storage thread): it shows where it was,
    // with its attachments, and noteRestored() follows; a failure is said in a box.
    void restoreNote(const QString& name);

    // Writes every note and closes every window (the end of the run); notes that could not be
    // written are named in a box and on standard error, and returned. The storage thread is
    // given a while to finish what it was asked; what it has not begun by then is written here.
    QStringList SaveAllNotes();
    // Writes the changed notes and waits for them as SaveAllNotes does, keeping the windows
    // (the end of the desktop session, which may still be called off).
    void SaveNotesNow();
    // The notes whose last write failed, one line each: title, file and reason.
    QStringList unsavedNotes() const;
    // Names them in a box and on standard error, when there are any (the end of the session).
    void reportUnsavedNotes(const QStringList& unsaved) const;
    // Hands the notes changed since they were last written to the storage thread, keeping the
    // windows.
    void SaveChangedNotes();

    void ShowAllNotes();
    void HideAllNotes();
    CNoteDlg* NewNote();

    const QList<CNoteDlg*>& notes() const { return m_notes; }
    // How long after an edit the note is written.
    void setSaveDelay(int milliseconds) { m_saves->setSaveDelay(milliseconds); }
    // Changes not yet on disk: not yet handed over, or being written.
    bool hasPendingSaves() const { return m_saves->hasPendingSaves(); }
    // How long the end of the run waits for the storage thread before writing the rest itself.
    void setDrainTimeout(int milliseconds) { m_saves->setDrainTimeout(milliseconds); }
    StorageWorker* storage() const { return m_storage.get(); }

Q_SIGNALS:
    // A note came back from the trash.
    void noteRestored(CNoteDlg* note);
    // Every note file of the start has its window, or was reported as unreadable.
    void notesLoaded();

private:
    void noteLoaded(const QString& path, const NoteRecord& note);
    void notesRead(const QStringList& errors);
    void noteChanged(CNoteDlg* note);
    // The top-left corners of the notes on the screen or waiting to be read, but one.
    QList<QPoint> cornersInSight(const CNoteDlg* except) const;
    // A window for a note that has its file already, shown.
    CNoteDlg* showStoredNote(const NoteRecord& note, const QString& path);
    void createActions();
    void createTrayIcon();
    void registerHotKeys();
    void playChime();
    void trayNotify(QSystemTrayIcon::ActivationReason reason);
    void trayFlashNotify(QSystemTrayIcon::ActivationReason reason);
    void showRequestError(const QString& caption, const QString& message);
    void showContactsError(const QString& error);
    void reportSaveError(const QString& error);
    void queuedNoteDelivered(const OutboxEntry& entry);
    void queuedNoteGivenUp(const OutboxEntry& entry, const NoteRecord& note, const QString& path);

    QList<CNoteDlg*> m_notes;
    CNoteSerializer m_serializer;
    std::unique_ptr<StorageWorker> m_storage;
    std::unique_ptr<NoteLoader> m_loader;
    bool m_showLoaded = true; // the notes still to be read are shown (no Hide All since)
    SaveScheduler* m_saves = nullptr;
    CNotifyIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    Actions m_actions;
    AutostartAction* m_autostart = nullptr;
    // Alt+Shift plus each letter; the window system knows each by its place here plus one.
    QList<std::pair<QChar, QAction*>> m_hotKeyActions;
    std::unique_ptr<HotKeys> m_hotKeys;
    std::function<void()> m_playSound;
    std::unique_ptr<DesktopNotifier> m_notifier;
    QPointer<CNoteDlg> m_notifiedNote; // the note the desktop notification tells of
    bool m_notificationsOn = true;     // "Notificacoes"
    std::unique_ptr<NoteReceiver> m_receiver;
    std::unique_ptr<PeerDiscovery> m_discovery; // announces this program, lists the others
    OutboxDelivery* m_outbox = nullptr;
    std::unique_ptr<QThread> m_outboxThread;
    QPointer<COutboxDlg> m_outboxDlg;
    QPointer<CTrashDlg> m_trashDlg;
    QMessageBox* m_requestError = nullptr;
    QMessageBox* m_saveError = nullptr;
    bool m_alerting = false;
    bool m_watchingTray = false; // for a notification area that comes later
    bool m_saved = false;
    bool m_reportsContacts = false;    // this window shows the contact file's failures
    bool m_contactsErrorShown = false; // once per run
};
