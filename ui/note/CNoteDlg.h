#pragma once

#include "notes/NoteRecord.h"

#include <QWidget>

class INoteOwner;
class QLabel;
class QLineEdit;
class QTextEdit;

// One note on the screen: it holds the note's values, shows its title, body, date and sender,
// and tells its owner when it changes or is closed.
class CNoteDlg : public QWidget
{
    Q_OBJECT
public:
    // Makes a note window, lists it with the owner and, when asked, shows it in front.
    static CNoteDlg* NewNoteWindow(INoteOwner* owner, bool show);

    explicit CNoteDlg(INoteOwner* owner, QWidget* parent = nullptr);
    ~CNoteDlg() override;

    // The note as a value, taken on the GUI thread (for saving, or before a send starts).
    NoteRecord record() const;
    // Fills the window from a note read from a file or the network.
    void setRecord(const NoteRecord& note);

    QString GetTitle() const;
    void SetTitle(const QString& title);
    QString bodyPlainText() const;

    Ipv4Bytes GetSenderAddress() const { return m_record.senderAddress; }
    void SetSenderAddress(const Ipv4Bytes& address);
    QString senderSuffix() const { return m_strTitleSuffix; }

    qint64 NoteTime = 0;
    QString FilePath; // the file this note lives in; empty until it is first saved
    bool IsUnread = false;

Q_SIGNALS:
    void changed(CNoteDlg* note);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCaption();
    void applyBackground();
    void updateStatus();
    void notifyChanged();

    INoteOwner* m_pOwner = nullptr;
    QLineEdit* m_title = nullptr;
    QTextEdit* m_edit = nullptr;
    QLabel* m_status = nullptr;
    // The values this window does not edit itself are kept as they came, and the body's RTF is
    // kept byte for byte until the user edits it, so that saving never alters an untouched note.
    NoteRecord m_record;
    bool m_bodyEdited = false;
    bool m_filling = false;
    QString m_strTitleSuffix;
};
