#include "app/CQuillpostDlg.h"

#include "ui/MessageBox.h"
#include "ui/note/CNoteDlg.h"

#include <QApplication>
#include <QMenu>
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
                if (reason == QSystemTrayIcon::DoubleClick)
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
