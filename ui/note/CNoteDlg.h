#pragma once

#include "notes/AttachmentReader.h"
#include "notes/NoteRecord.h"
#include "notes/SaveScheduler.h"
#include "ui/note/CNoteBaseDlg.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class CEnviaNote;
class CListaContatos;
class CNoteEdit;
class CSendToDlg;
class CStatusEnvioDlg;
class INoteOwner;
class QAction;
class QMimeData;
class QTimer;

// One note on the screen: the note frame filled with a rich-text editor, a sending indicator in
// the title bar, the note's date in the status line, its attachments and its sender. The window
// is a view of a note record: values the user did not change go back out exactly as they came,
// so an untouched note is written byte for byte as it was read.
class CNoteDlg : public CNoteBaseDlg, public SavedNote
{
    Q_OBJECT
public:
    // Bitmaps of the sending indicator: dark, green and red screen.
    static constexpr int kSendIdle = 143, kSendBlink = 238, kSendFailed = 239;
    static constexpr int IdEdit = 1, IdSending = 1504;
    static constexpr int kBlinkMs = 200;

    // Makes a note window, lists it with the owner and, when asked, shows it in front.
    static CNoteDlg* NewNoteWindow(INoteOwner* owner, bool show);
    // The About note: an ordinary note titled "About Quillpost" with the program's text.
    static CNoteDlg* NewAboutNote(INoteOwner* owner, bool show);

    CNoteDlg();
    ~CNoteDlg() override;

    // Creates the window (hidden) with the defaults of new notes.
    virtual bool CreateNote(INoteOwner* owner);

    // The note as a value, taken on the GUI thread (for saving, or before a send starts).
    NoteRecord record() const override;
    // Fills the window from a note read from a file or the network.
    void setRecord(const NoteRecord& note);

    void SetBackgroundColor(quint32 colorRef) override;

    Ipv4Bytes GetSenderAddress() const { return SenderAddress; }
    // Also names the sender after the title: its name when the contact list knows it, else
    // its address.
    void SetSenderAddress(const Ipv4Bytes& address);
    QString senderSuffix() const { return titleSuffix(); }
    QString bodyPlainText() const;
    // The date as the status line shows it.
    QString dateText() const;

    // Reads a file into a new attachment named after it. false, with the reason, when it
    // cannot be read or the note cannot take it. As AddDroppedFiles.
    Status AddAttachmentFromFile(const QString& path);
    // The local files a drop carries, in drop order.
    static QStringList droppedFiles(const QMimeData* mime);
    // Each file becomes an attachment, in order; the reasons of those that could not. The files
    // are read off the window thread, after any still being read into this note; the window
    // thread serves its events meanwhile. Nothing is added once the note closes, and then no
    // reasons come back.
    QStringList AddDroppedFiles(const QStringList& files);
    // The same without waiting: done gets the reasons on the window thread once the files are
    // in, unless the note closes first. Returns the batch's number with the reader.
    quint64 addFiles(const QStringList& files,
                     std::function<void(const QStringList& errors)> done = {});
    // Files are being read into this note.
    bool isAddingFiles() const;
    // Shows the attachments button while the note has attachments.
    void updateAttachButton();
    // The attachments dialog changed the attachments: the button follows, the note is saved.
    void attachmentsChanged();
    // Counts the changes to the attachments, so that a write's outcome can tell whether the
    // attachments it wrote are still the note's.
    quint64 attachmentsGeneration() const override { return m_attachmentsGeneration; }
    QString savedPath() const override { return FilePath; }
    // Written to path: large attachments now lie in the file, the copies in memory can go.
    void stored(const QString& path, const QList<CMemoryStream>& attachments,
                quint64 generation) override;
    // The attachments as the write of that generation stored them (large ones as ranges of the
    // note's file): taken instead of the copies in memory unless they changed since.
    void adoptStoredAttachments(const QList<CMemoryStream>& stored, quint64 generation);

    // The sending indicator: blinking while a send runs, red after one failed.
    void SetSending(bool on);
    void ShowSendFailed();
    bool isSending() const { return m_blinking; }
    CNoteButton* sendingIndicator() const { return m_btnSending; }
    // This note's sender (made on first use), its Sending Status window, and the Send To dialog
    // while it is open.
    CEnviaNote* noteSender();
    CStatusEnvioDlg* statusDialog();
    CSendToDlg* sendToDialog() const;
    // Shows the Sending Status window (the sending indicator, Ctrl+Shift+S while it shows).
    void showStatus();
    // A send was confirmed and has not finished yet.
    bool sendRunning() const { return m_sendRunning; }

    // Moves the note one title bar lower and to the right while its top-left corner falls
    // exactly on one of these. A new note takes its new place; a note that came with one keeps
    // that in its record until the user moves it.
    enum class Place
    {
        New,
        Stored
    };
    void placeApartFrom(const QList<QPoint>& taken, Place place);

    // The user discards the note (close button, Ctrl+F4, close-at-send): its file goes too.
    void CloseNote();
    // Sends the note (the Send command, Ctrl+Enter).
    void Send();
    // The commands of the context menu, one action each; the attachments button triggers the
    // same Attach action.
    struct Actions
    {
        QAction* send = nullptr;
        QAction* color = nullptr;
        QAction* font = nullptr;
        QAction* personalize = nullptr;
        QAction* saveDefault = nullptr;
        QAction* attach = nullptr;
    };
    const Actions& actions() const { return m_actions; }

    CNoteEdit* editor() const { return m_edit; }
    INoteOwner* owner() const { return m_pOwner; }
    // The record has changed since it was loaded or last written.
    bool isChanged() const { return m_changed; }
    void setSaved() { m_changed = false; }
    // Takes the frame's colours and fonts into the note (after they were personalised).
    void takeAppearance();

    qint64 NoteTime = 0;
    QList<CMemoryStream> m_attachments;
    quint64 m_attachmentsGeneration = 0;
    QString FilePath; // the file this note lives in; empty until it is first saved
    Ipv4Bytes SenderAddress{};
    bool IsUnread = false;

Q_SIGNALS:
    // The user changed the note; it should be written soon.
    void changed(CNoteDlg* note);
    // Commands whose dialogs live elsewhere.
    void sendRequested(CNoteDlg* note);
    void statusRequested(CNoteDlg* note);

protected:
    void OnDrawExtra(QPainter& painter) override;
    void onNoteButton(CNoteButton* button) override;
    void requestClose() override;
    bool preTranslateKey(QKeyEvent* event) override;
    void onUserChange(Change change) override;
    void layoutFrame(int cx, int cy) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createActions();
    void chooseColor();
    void attach();
    void personalize();
    void notifyChanged();
    void blink();
    void LoadAboutText();
    void SendNote();
    void startSend(const QStringList& recipients);
    void sendFinished(int code);
    void releaseSender();
    void recipientFailed(const QString& recipient, const QString& reason);
    // A send waits for the files still being read into the note; false, said to the user, when
    // some are.
    bool readyToSend();
    void openSendTo(std::unique_ptr<CListaContatos> contacts);
    // Appends the files read, as far as the note can take them; the reasons of the rest.
    QStringList takeReadFiles(const QList<AttachmentReader::File>& files);
    // Hands the note as that send had it to the outbox, for the recipient it missed.
    void queueFailed(const QString& recipient);

    Actions m_actions;
    AttachmentReader* m_reader = nullptr;
    // Waits for files being read are under way; a close asked meanwhile comes once they end.
    int m_addWaits = 0;
    bool m_closeAfterAdding = false;
    CNoteEdit* m_edit = nullptr;
    INoteOwner* m_pOwner = nullptr;
    CNoteButton* m_btnSending = nullptr;
    QTimer* m_blinkTimer = nullptr;
    bool m_blinking = false;
    bool m_blinkOn = true;
    CEnviaNote* m_sender = nullptr;
    CStatusEnvioDlg* m_statusDlg = nullptr;
    QPointer<CSendToDlg> m_sendTo;
    // The contact list is being read for the Send To dialog, which opens once it is in.
    bool m_readingContacts = false;
    bool m_sendRunning = false;
    // What the running send has ("FilaAutomatica" as it was when it started), and what each
    // recipient that a send missed would be sent from the outbox, with the reason.
    NoteRecord m_sendSnapshot;
    bool m_autoQueue = false;
    struct MissedSend
    {
        NoteRecord note;
        QString reason;
    };
    QHash<QString, MissedSend> m_missed;
    // The values the window does not show are kept as they came.
    NoteRecord m_record;
    bool m_filling = false;
    bool m_changed = false;
    bool m_bodyEdited = false;
    bool m_geometryEdited = false;
};
