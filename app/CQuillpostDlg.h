#pragma once

#include "notes/Result.h"
#include "ui/note/CNoteSerializer.h"
#include "ui/note/INoteOwner.h"

#include <QList>
#include <QSet>
#include <QWidget>

class CNoteDlg;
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

    // Start-up: loads every note file as a shown window. Files that cannot be read are reported
    // once and left as they are. An error here ends the program with its message.
    Status initialize();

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

    QList<CNoteDlg*> m_notes;
    QSet<CNoteDlg*> m_changed;
    CNoteSerializer m_serializer;
    QTimer* m_saveTimer = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    bool m_saved = false;
};
