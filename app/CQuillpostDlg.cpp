#include "app/CQuillpostDlg.h"

#include "net/CListenSocket.h"
#include "ui/MessageBox.h"
#include "ui/note/CNoteDlg.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTextStream>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDefaultSaveDelayMs = 1500;

} // namespace

CQuillpostDlg::CQuillpostDlg(const NoteStore& store, QWidget* parent)
    : QWidget(parent), m_serializer(store)
{
    setWindowTitle(u"Quillpost"_s);
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kDefaultSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &CQuillpostDlg::SaveChangedNotes);
    m_listenSocket = new CListenSocket(this);
    connect(m_listenSocket, &CListenSocket::noteReceived, this,
            [this](const NoteRecord& note) { noteArrived(note); });
    connect(m_listenSocket, &CListenSocket::requestFailed, this, &CQuillpostDlg::showRequestError);
}

CQuillpostDlg::~CQuillpostDlg()
{
    SaveAllNotes();
}

void CQuillpostDlg::setSaveDelay(int milliseconds)
{
    m_saveTimer->setInterval(milliseconds);
}

Status CQuillpostDlg::initialize()
{
    const Status listening = m_listenSocket->Listen();
    if (!listening)
        return listening;
    createTrayIcon();
    const QStringList errors = m_serializer.LoadAllNotes(this);
    if (!errors.isEmpty()) {
        for (const QString& e : errors)
            QTextStream(stderr) << "quillpost: " << e << '\n';
        MessageBox::error(nullptr, u"Erro"_s,
                          u"Estas notas não puderam ser lidas e foram deixadas como estão:\n\n"_s +
                              errors.join(u'\n'));
    }
    return Status::success();
}

void CQuillpostDlg::createTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_trayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
    m_trayIcon->setToolTip(u"Quillpost"_s);
    auto* menu = new QMenu(this);
    menu->addAction(u"New Note\tAlt+Shift+N"_s, this, &CQuillpostDlg::NewNote);
    menu->addSeparator();
    menu->addAction(u"Show All\tAlt+Shift+S"_s, this, &CQuillpostDlg::ShowAllNotes);
    menu->addAction(u"Hide All\tAlt+Shift+H"_s, this, &CQuillpostDlg::HideAllNotes);
    menu->addSeparator();
    menu->addAction(u"Exit"_s, qApp, &QCoreApplication::quit);
    m_trayIcon->setContextMenu(menu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // While notes wait unread, a click shows the newest; otherwise a double
                // click makes a new note.
                if (m_alerting &&
                    (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick))
                    ShowNextUnread();
                else if (reason == QSystemTrayIcon::DoubleClick)
                    NewNote();
            });
    m_trayIcon->show();
}

void CQuillpostDlg::AddNote(CNoteDlg* note)
{
    m_notes.append(note);
    connect(note, &CNoteDlg::changed, this, &CQuillpostDlg::noteChanged);
}

void CQuillpostDlg::RemoveNote(CNoteDlg* note)
{
    const qsizetype index = m_notes.indexOf(note);
    if (index < 0)
        return;
    m_notes.removeAt(index);
    m_changed.remove(note);
    const Status deleted = m_serializer.store().DeleteNote(note->FilePath);
    if (!deleted)
        QTextStream(stderr) << "quillpost: " << deleted.error() << '\n';
    note->hide();
    note->deleteLater();
}

CNoteDlg* CQuillpostDlg::NewNote()
{
    CNoteDlg* note = CNoteDlg::NewNoteWindow(this, true);
    // A new note is written soon too, so that it survives a crash like an edited one.
    noteChanged(note);
    return note;
}

void CQuillpostDlg::ShowAllNotes()
{
    for (CNoteDlg* note : std::as_const(m_notes)) {
        note->show();
        note->raise();
        note->activateWindow();
    }
}

void CQuillpostDlg::HideAllNotes()
{
    for (CNoteDlg* note : std::as_const(m_notes))
        note->hide();
}

void CQuillpostDlg::noteChanged(CNoteDlg* note)
{
    m_changed.insert(note);
    if (!m_saveTimer->isActive())
        m_saveTimer->start();
}

bool CQuillpostDlg::saveNote(CNoteDlg* note, bool interactive)
{
    const Status saved = m_serializer.SaveNote(note);
    if (saved)
        return true;
    QTextStream(stderr) << "quillpost: " << saved.error() << '\n';
    if (interactive)
        MessageBox::error(nullptr, u"Erro"_s, saved.error());
    return false;
}

void CQuillpostDlg::SaveChangedNotes()
{
    m_saveTimer->stop();
    // In list order, so that new notes take numbers in the order they were made.
    for (CNoteDlg* note : std::as_const(m_notes)) {
        if (m_changed.contains(note) && saveNote(note, false))
            m_changed.remove(note);
    }
}

void CQuillpostDlg::SaveAllNotes()
{
    if (m_saved)
        return;
    m_saved = true;
    m_saveTimer->stop();
    const QList<CNoteDlg*> notes = std::exchange(m_notes, {});
    for (CNoteDlg* note : notes) {
        // An unchanged note already has its file; writing it again would change nothing.
        if (m_changed.contains(note) || note->FilePath.isEmpty())
            saveNote(note, false);
        delete note;
    }
    m_changed.clear();
}

CNoteDlg* CQuillpostDlg::noteArrived(const NoteRecord& note)
{
    CNoteDlg* window = CNoteDlg::NewNoteWindow(this, false);
    window->setRecord(note);
    window->IsUnread = true;
    // Written at once: a received note exists nowhere else.
    saveNote(window, false);
    Alert(true);
    return window;
}

void CQuillpostDlg::ShowNextUnread()
{
    qsizetype found = -1;
    for (qsizetype i = m_notes.size() - 1; i >= 0; --i) {
        if (m_notes[i]->IsUnread) {
            found = i;
            break;
        }
    }
    if (found >= 0) {
        CNoteDlg* note = m_notes[found];
        note->IsUnread = false;
        note->show();
        note->raise();
        note->activateWindow();
    }
    bool more = false;
    for (qsizetype i = 0; i < found; ++i)
        more = more || m_notes[i]->IsUnread;
    Alert(more);
}

void CQuillpostDlg::Alert(bool unread)
{
    m_alerting = unread;
    if (!m_trayIcon)
        return;
    m_trayIcon->setToolTip(unread ? u"Quillpost: nova nota"_s : u"Quillpost"_s);
    if (unread)
        m_trayIcon->showMessage(u"Quillpost"_s, u"Nova nota recebida"_s);
}

void CQuillpostDlg::showRequestError(const QString& caption, const QString& message)
{
    QTextStream(stderr) << "quillpost: " << caption << ": " << message << '\n';
    // One box at a time: a peer that keeps failing must not bury the desktop under boxes.
    if (m_requestError)
        return;
    if (MessageBox::isRecording()) {
        MessageBox::error(nullptr, caption, message);
        return;
    }
    m_requestError = new QMessageBox(QMessageBox::Critical, caption, message, QMessageBox::Ok);
    m_requestError->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_requestError, &QObject::destroyed, this, [this] { m_requestError = nullptr; });
    m_requestError->show();
}
