#pragma once

#include "notes/Result.h"
#include "ui/note/CNoteSerializer.h"
#include "ui/note/INoteOwner.h"

#include <QList>
#include <QSet>
#include <QWidget>

class CListenSocket;
class CNoteDlg;
class QMessageBox;
class QSystemTrayIcon;
class QTimer;

// The hidden main window: it owns every note window, keeps their files up to date, and saves
// everything when the run ends.
class CQuillpostDlg : public QWidget, public INoteOwner
{
    Q_OBJECT
public:
    explicit CQuillpostDlg(const NoteStore& store = NoteStore(), QWidget* parent = nullptr);
    ~CQuillpostDlg() override;

    // Start-up: listens for notes from other computers, then loads every note file as a shown
    // window. Files that cannot be read are reported once and left as they are. An error here
    // (the port is taken) ends the program with its message.
    Status initialize();

    // A note from another computer: a hidden, unread window, written to its file at once.
    CNoteDlg* noteArrived(const NoteRecord& note);
    // Shows the newest unread note; the alert goes on while older ones wait.
    void ShowNextUnread();
    void Alert(bool unread);
    bool isAlerting() const { return m_alerting; }
    CListenSocket* listenSocket() const { return m_listenSocket; }

    void AddNote(CNoteDlg* note) override;
    void RemoveNote(CNoteDlg* note) override;

    // Writes every note and closes every window (the end of the run).
    void SaveAllNotes();
    // Writes the notes changed since they were last written, keeping the windows.
    void SaveChangedNotes();

    void ShowAllNotes();
    void HideAllNotes();
    CNoteDlg* NewNote();

    const QList<CNoteDlg*>& notes() const { return m_notes; }
    // How long after an edit the note is written.
    void setSaveDelay(int milliseconds);
    bool hasPendingSaves() const { return !m_changed.isEmpty(); }

private:
    void noteChanged(CNoteDlg* note);
    bool saveNote(CNoteDlg* note, bool interactive);
    void createTrayIcon();
    void showRequestError(const QString& caption, const QString& message);

    QList<CNoteDlg*> m_notes;
    QSet<CNoteDlg*> m_changed;
    CNoteSerializer m_serializer;
    QTimer* m_saveTimer = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    CListenSocket* m_listenSocket = nullptr;
    QMessageBox* m_requestError = nullptr;
    bool m_alerting = false;
    bool m_saved = false;
};
