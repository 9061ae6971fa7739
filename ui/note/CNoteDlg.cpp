/*
 * Shows one note as an editable window over a NoteRecord. m_record holds the note's stored values,
 * and record() rebuilds the value from it, overwriting the body and window rectangle only when the
 * user edited them. setRecord and CreateNote fill the widgets with m_filling set, so their change
 * signals don't count as edits; real edits pass through onUserChange and notifyChanged, which
 * emits changed. Dropped files are read by an AttachmentReader off the window thread and appended
 * by takeReadFiles under a size limit, and CloseNote is deferred while AddDroppedFiles still waits
 * on the stack. A send runs SendNote (contacts read asynchronously), then openSendTo, then
 * startSend (a snapshot handed to CEnviaNote), whose signals drive the status dialog,
 * recipientFailed/queueFailed and sendFinished.
 */
#include "ui/note/CNoteDlg.h"

#include "contacts/ContactNames.h"
#include "net/CEnviaNote.h"
#include "notes/LocalTime.h"
#include "notes/NoteCodec.h"
#include "platform/Language.h"
#include "platform/Settings.h"
#include "ui/AsyncTask.h"
#include "ui/MessageBox.h"
#include "ui/dialogs/CAnexosDlg.h"
#include "ui/dialogs/CPersonalizarDlg.h"
#include "ui/dialogs/CSendToDlg.h"
#include "ui/dialogs/CStatusEnvioDlg.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteEdit.h"
#include "ui/note/INoteOwner.h"
#include "ui/note/NotePlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Turns the QRect into left/top/right/bottom with right = left + width, one past QRect::right(); a
// window at (10,20) sized 200x150 gives {10,20,210,170}.
NoteRect toNoteRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

// Non-local URLs are skipped, and a null or URL-less mime gives an empty list, which
// dragEnterEvent takes as a refusal.
QStringList CNoteDlg::droppedFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

// A blocking form of addFiles: it starts the batch, then AsyncTask::waitUntil serves events until
// the reader reports that batch settled or the reader is gone. The callback fills errors before
// the wait ends.
QStringList CNoteDlg::AddDroppedFiles(const QStringList& files)
{
    QStringList errors;
    const quint64 batch =
        addFiles(files, [&errors](const QStringList& reasons) { errors = reasons; });
    // QPointers, because the window or the reader may be deleted while events are served during
    // the wait.
    const QPointer<CNoteDlg> self(this);
    const QPointer<AttachmentReader> reader(m_reader);
    // Counted so that a CloseNote arriving during the wait only sets m_closeAfterAdding instead of
    // tearing the window down under this frame.
    ++m_addWaits;
    const bool done = AsyncTask::waitUntil(m_reader, &AttachmentReader::settled, [&reader, batch] {
        return !reader || reader->isSettled(batch);
    });
    // The window was destroyed during the wait; no member may be touched any more.
    if (!self)
        return {};
    --m_addWaits;
    // The run ends: nothing more is read, and no reasons are shown any more.
    if (!done && m_reader)
        m_reader->cancel();
    // std::exchange tests and clears the flag at once, so the deferred close runs once, and only
    // from the outermost wait (m_addWaits back at 0).
    if (m_addWaits == 0 && std::exchange(m_closeAfterAdding, false)) {
        // Closed while its files were read; the close comes now that nothing waits in it.
        CloseNote();
        return {};
    }
    // A wait that ended without the batch settling returns no reasons, even if some were gathered.
    return done ? errors : QStringList();
}

// The reader is made on first use and parented to the window. The size callback lets it judge
// against the note's current encoded size; the completion callback appends through takeReadFiles
// and forwards the reasons. The returned batch number is what isSettled checks.
quint64 CNoteDlg::addFiles(const QStringList& files,
                           std::function<void(const QStringList& errors)> done)
{
    if (!m_reader)
        m_reader = new AttachmentReader(this);
    return m_reader->read(
        files, [this] { return NoteCodec::encodedSize(record()); },
        [this, done = std::move(done)](const QList<AttachmentReader::File>& read) {
            const QStringList errors = takeReadFiles(read);
            if (done)
                done(errors);
        });
}

bool CNoteDlg::isAddingFiles() const
{
    return m_reader && m_reader->isReading();
}

QStringList CNoteDlg::takeReadFiles(const QList<AttachmentReader::File>& files)
{
    QStringList errors;
    // Looked at again here: the note may have grown since the files were read.
    qint64 size = NoteCodec::encodedSize(record());
    bool added = false;
    // Each accepted file raises the running size, so later files of the same batch are checked
    // against it. With a limit of 1000, size 900: a file growing the note by 80 is taken (980), a
    // following one growing it by 30 is refused (1010).
    for (const AttachmentReader::File& file : files) {
        if (!file.attachment) {
            errors << file.error;
            continue;
        }
        const qint64 grows = AttachmentReader::recordOverhead(file.attachment->GetName()) +
                             file.attachment->GetLength();
        if (size + grows > AttachmentReader::kMaxNoteBytes) {
            errors << AttachmentReader::tooLargeText(file.path);
            continue;
        }
        m_attachments.append(*file.attachment);
        size += grows;
        added = true;
    }
    // Only a batch that added something bumps the generation, refreshes the button and schedules a
    // save; a write already in flight then finds its attachments stale.
    if (added) {
        ++m_attachmentsGeneration;
        updateAttachButton();
        notifyChanged();
    }
    return errors;
}

// The window has no parent; the owner lists it and later removes it through RemoveNote.
CNoteDlg* CNoteDlg::NewNoteWindow(INoteOwner* owner, bool show)
{
    auto* note = new CNoteDlg;
    note->CreateNote(owner);
    if (owner)
        owner->AddNote(note);
    if (show) {
        note->show();
        note->raise();
        note->activateWindow();
    }
    return note;
}

CNoteDlg* CNoteDlg::NewAboutNote(INoteOwner* owner, bool show)
{
    CNoteDlg* note = NewNoteWindow(owner, show);
    note->SetTitle(tr("About Quillpost"));
    // The title is copied into m_record by hand so record() carries it.
    note->m_record.setTitleText(note->GetTitle());
    note->LoadAboutText();
    return note;
}

CNoteDlg::CNoteDlg() = default;

// Cancelling the reader keeps read callbacks from reaching a dying window. The cursor is restored
// because SendNote's contact read set it and its callback, which would restore it, has not run. A
// running send is detached, not waited for.
CNoteDlg::~CNoteDlg()
{
    if (m_reader)
        m_reader->cancel();
    if (m_readingContacts)
        QGuiApplication::restoreOverrideCursor();
    releaseSender();
    // The children outlive this part of the object; none may call back into it.
    if (m_edit) {
        m_edit->document()->disconnect(this);
        m_edit->disconnect(this);
    }
}

// m_filling stays set for the whole build, so the editor's contentsChanged and takeAppearance
// don't mark the note changed; the early return clears it again.
bool CNoteDlg::CreateNote(INoteOwner* owner)
{
    m_filling = true;
    if (!CreateFrame(nullptr)) {
        m_filling = false;
        return false;
    }
    m_pOwner = owner;
    NoteTime = QDateTime::currentSecsSinceEpoch();

    const int h = m_rcTitleBar.height();
    m_edit = new CNoteEdit(this);
    m_edit->setObjectName(u"edit"_s);
    // The editor fills the gap between title bar and status line: with the title bar's bottom at
    // 23 and the status top at 180 it sits at y 24 with height 156.
    m_edit->setGeometry(m_rcTitleBar.left, m_rcTitleBar.bottom + 1, m_rcTitleBar.width(),
                        m_rcStatus.top - m_rcTitleBar.bottom - 1);
    m_edit->SetDefaultFont(m_fontText);
    m_edit->SetBackgroundColor(GetBackgroundColor());
    watchKeys(m_edit);
    createActions();
    // Connected before any text is loaded; every later change outside filling marks the body for
    // re-serialisation in record().
    connect(m_edit->document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_filling)
            return;
        m_bodyEdited = true;
        notifyChanged();
    });
    setFocusProxy(m_edit);

    // Two title-bar heights left of the title bar's right edge, one height wide; hidden until a
    // send starts. Pixels of the transparent colour let the title bar show through.
    m_btnSending = new CNoteButton(this);
    m_btnSending->CreateButton(
        this, QRect(m_rcTitleBar.right - 2 * h, m_nBorder + 1, h, h - m_nBorder - 1), IdSending);
    m_btnSending->SetTransparentColor(0xFF00FF);
    m_btnSending->SetBitmap(kSendIdle);
    m_btnSending->setAccessibleName(tr("Sending status"));
    m_btnSending->setAccessibleDescription(
        tr("Shows which computers got the note (Ctrl+Shift+S)."));
    m_btnSending->hide();
    connect(m_btnSending, &CNoteButton::noteButton, this, &CNoteDlg::onNoteButton);

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(kBlinkMs);
    connect(m_blinkTimer, &QTimer::timeout, this, &CNoteDlg::blink);

    // A new note is what the defaults made of it.
    m_record = NoteRecord();
    // The record starts from the frame's present geometry, colour, time and title; takeAppearance
    // then adds the fonts and title colours.
    m_record.windowRect = toNoteRect(geometry());
    m_record.backColor = GetBackgroundColor();
    m_record.noteTime = NoteTime;
    m_record.setTitleText(GetTitle());
    takeAppearance();
    describeStatus(dateText());
    // A new note's body is whatever its editor holds.
    m_bodyEdited = true;
    m_filling = false;
    return true;
}

// Copies the frame's colours and fonts into m_record. It is silent while filling, so CreateNote's
// call is not an edit.
void CNoteDlg::takeAppearance()
{
    m_record.titleColorBegin = m_crTitleBegin;
    m_record.titleColorEnd = m_crTitleEnd;
    m_record.titleFont = m_fontTitle.GetCharFormat();
    m_record.textFont = m_fontText.GetCharFormat();
    m_record.statusFont = m_fontStatus.GetCharFormat();
    m_record.backColor = GetBackgroundColor();
    if (m_edit)
        m_edit->SetDefaultFont(m_fontText);
    if (!m_filling)
        notifyChanged();
    update();
}

// Everything not edited passes through from m_record: the stored RTF bytes are reused unless the
// body changed, and the stored rectangle unless the window was moved or resized. Time, sender and
// attachments always come from the live members.
NoteRecord CNoteDlg::record() const
{
    NoteRecord note = m_record;
    if (m_geometryEdited)
        note.windowRect = toNoteRect(geometry());
    note.noteTime = NoteTime;
    note.senderAddress = SenderAddress;
    note.attachments = m_attachments;
    if (m_bodyEdited)
        note.body = m_edit->WriteRtf().bytes();
    return note;
}

// m_filling covers every setter here (title, RTF load, top-most, geometry), so none of them marks
// the note changed. The flags cleared at the end make record() return the note's own body and
// rectangle, even though visibleGeometry may have moved the window onto a screen.
void CNoteDlg::setRecord(const NoteRecord& note)
{
    m_filling = true;
    m_record = note;
    NoteTime = note.noteTime;
    describeStatus(dateText());
    SetSenderAddress(note.senderAddress);
    SetBackgroundColor(note.backColor);
    m_crTitleBegin = note.titleColorBegin;
    m_crTitleEnd = note.titleColorEnd;
    m_fontTitle.SetCharFormat(note.titleFont);
    m_fontText.SetCharFormat(note.textFont);
    m_fontStatus.SetCharFormat(note.statusFont);
    if (m_edit)
        m_edit->SetDefaultFont(m_fontText);
    SetTitle(note.titleText());
    if (m_edit)
        m_edit->ReadRtf(CMemoryStream::fromBytes(note.body));
    m_attachments = note.attachments;
    // A new generation, so a write of the previous attachments cannot swap its stored copies into
    // these.
    ++m_attachmentsGeneration;
    updateAttachButton();
    setTopMost(note.topMost);
    const NoteRect& r = note.windowRect;
    setGeometry(NotePlacement::visibleGeometry(r.left, r.top, r.right, r.bottom));
    layoutIfResized();
    m_bodyEdited = false;
    m_geometryEdited = false;
    m_changed = false;
    m_filling = false;
}

// Only a Place::New note writes its new position into m_record; a stored note moves on screen
// while its record keeps the rectangle it came with.
void CNoteDlg::placeApartFrom(const QList<QPoint>& taken, Place place)
{
    const QPoint at = NotePlacement::apart(geometry().topLeft(), taken, kTitleBarHeight);
    if (at == geometry().topLeft())
        return;
    move(at);
    if (place == Place::New)
        m_record.windowRect = toNoteRect(geometry());
}

void CNoteDlg::SetBackgroundColor(quint32 colorRef)
{
    // The editor first, then the frame's own colour and painting.
    if (m_edit)
        m_edit->SetBackgroundColor(colorRef);
    CNoteBaseDlg::SetBackgroundColor(colorRef);
}

// A default address clears the suffix. Otherwise the address text shows at once and the name
// replaces it when the lookup answers.
void CNoteDlg::SetSenderAddress(const Ipv4Bytes& address)
{
    SenderAddress = address;
    if (address == Ipv4Bytes{}) {
        setTitleSuffix(QString());
        return;
    }
    // The address until the contact list, read off this thread, gives a name.
    setTitleSuffix(tr(" - De: (%1)").arg(ipv4ToString(address)));
    ContactNames::lookUp(ipv4ToDword(address), this, [this, address](const QString& name) {
        // A late answer for an address the note no longer has is dropped; an empty name keeps the
        // address text.
        if (SenderAddress == address && !name.isEmpty())
            setTitleSuffix(tr(" - De: (%1)").arg(name));
    });
}

QString CNoteDlg::bodyPlainText() const
{
    return m_edit ? m_edit->toPlainText() : QString();
}

QString CNoteDlg::dateText() const
{
    return LocalTime::toDisplayText(NoteTime);
}

// Suppressed while filling; m_changed stays set until the owner calls setSaved after a write.
void CNoteDlg::notifyChanged()
{
    if (m_filling)
        return;
    m_changed = true;
    Q_EMIT changed(this);
}

// Geometry is only flagged, since record() reads the live geometry; title and top-most are copied
// into m_record when they change.
void CNoteDlg::onUserChange(Change change)
{
    if (m_filling)
        return;
    switch (change) {
    case Change::Geometry:
        m_geometryEdited = true;
        break;
    case Change::Title:
        m_record.setTitleText(GetTitle());
        break;
    case Change::TopMost:
        m_record.topMost = isTopMost();
        break;
    }
    notifyChanged();
}

// The editor is resized and the sending indicator moved with the frame, so the indicator keeps its
// place two heights from the right edge.
void CNoteDlg::layoutFrame(int cx, int cy)
{
    CNoteBaseDlg::layoutFrame(cx, cy);
    const int h = m_rcTitleBar.height();
    if (m_edit)
        m_edit->resize(m_rcTitleBar.width(), m_rcStatus.top - m_rcTitleBar.bottom - 2);
    if (m_btnSending)
        m_btnSending->move(m_rcTitleBar.right - 2 * h, m_nBorder + 1);
}

// The date is drawn left-aligned in the status line, 8 px in from each side; save/restore hand the
// painter back with its font and pen unchanged.
void CNoteDlg::OnDrawExtra(QPainter& painter)
{
    painter.save();
    painter.setFont(m_fontStatus.GetFont());
    painter.setPen(m_fontStatus.color());
    const QRect area(m_rcStatus.left + 8, m_rcStatus.top, m_rcStatus.width() - 16,
                     m_rcStatus.height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, dateText());
    painter.restore();
}

// The attachments button runs the Attach action, the same path as Ctrl+Shift+A and the menu.
void CNoteDlg::onNoteButton(CNoteButton* button)
{
    if (button == attachButton()) {
        m_actions.attach->trigger();
    } else if (button == m_btnSending) {
        showStatus();
    } else {
        CNoteBaseDlg::onNoteButton(button);
    }
}

// Each action gets the icon of its bitmap resource. Send has no shortcut of its own:
// preTranslateKey takes Ctrl+Enter for it and triggers the other actions by comparing their
// shortcuts itself.
void CNoteDlg::createActions()
{
    const auto add = [this](const QString& text, int bitmap, auto run) {
        auto* action = new QAction(CNoteButton::bitmapIcon(bitmap), text, this);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    m_actions.send = add(tr("&Send..."), 149, [this] { Send(); });
    m_actions.color = add(tr("Color..."), 146, [this] { chooseColor(); });
    m_actions.font = add(tr("Font..."), 240, [this] { m_edit->OnFont(); });
    m_actions.personalize = add(tr("Personalize..."), 147, [this] { personalize(); });
    m_actions.saveDefault = add(tr("Save default"), 148, [this] { SaveDefaults(); });
    m_actions.attach = add(tr("Attach..."), 138, [this] { attach(); });
    // Each command has a key as well, shown beside it in the menu and read by the frame before
    // the text takes it.
    m_actions.color->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_actions.font->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    m_actions.personalize->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    m_actions.saveDefault->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    m_actions.attach->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    for (QAction* action : {m_actions.color, m_actions.font, m_actions.personalize,
                            m_actions.saveDefault, m_actions.attach})
        action->setShortcutContext(Qt::WidgetShortcut);
    m_edit->setMenuActions({m_actions.send, nullptr, m_actions.color, m_actions.font, nullptr,
                            m_actions.personalize, m_actions.saveDefault, nullptr,
                            m_actions.attach});
}

void CNoteDlg::chooseColor()
{
    m_edit->OnColor();
    // A cancelled dialog reapplies the colour the editor already had.
    const quint32 color = m_edit->m_crBackground;
    SetBackgroundColor(color);
    // The record changes, and a save is asked for, only when the colour really differs from the
    // stored one.
    if (color != m_record.backColor) {
        m_record.backColor = color;
        notifyChanged();
    }
}

// Modal; afterwards the button shows or hides for the attachments as they now are.
void CNoteDlg::attach()
{
    CAnexosDlg dialog(this);
    dialog.exec();
    updateAttachButton();
}

void CNoteDlg::personalize()
{
    CPersonalizarDlg dialog(this);
    if (dialog.exec() == QDialog::Accepted) {
        // The note lays itself out again for its present size and repaints; its record
        // changes only when its colours or fonts did.
        layoutFrame(width(), height());
        if (dialog.appearanceChanged())
            takeAppearance();
        update();
    }
}

// sendRequested goes out before the Send To flow starts; focus returns to the text afterwards.
void CNoteDlg::Send()
{
    Q_EMIT sendRequested(this);
    SendNote();
    if (m_edit)
        m_edit->setFocus(Qt::OtherFocusReason);
}

void CNoteDlg::showStatus()
{
    CStatusEnvioDlg* status = statusDialog();
    status->show();
    status->raise();
    status->activateWindow();
    Q_EMIT statusRequested(this);
}

// The sender is made, and its four connections are made, once; later sends reuse it.
CEnviaNote* CNoteDlg::noteSender()
{
    if (!m_sender) {
        m_sender = new CEnviaNote(this);
        // Emitted on the send thread, these arrive queued, on this window's thread.
        CStatusEnvioDlg* status = statusDialog();
        connect(m_sender, &CEnviaNote::progress, status, &CStatusEnvioDlg::UpdateRecipient);
        connect(m_sender, &CEnviaNote::result, status, &CStatusEnvioDlg::MarkDelivered);
        connect(m_sender, &CEnviaNote::finished, this, &CNoteDlg::sendFinished);
        connect(m_sender, &CEnviaNote::recipientFailed, this, &CNoteDlg::recipientFailed);
    }
    return m_sender;
}

CSendToDlg* CNoteDlg::sendToDialog() const
{
    return m_sendTo;
}

// Made on first use. Its queueRequested lets the user hand a missed recipient to the outbox by
// hand, through queueFailed.
CStatusEnvioDlg* CNoteDlg::statusDialog()
{
    if (!m_statusDlg) {
        m_statusDlg = new CStatusEnvioDlg(this);
        connect(m_statusDlg, &CStatusEnvioDlg::queueRequested, this, &CNoteDlg::queueFailed);
    }
    return m_statusDlg;
}

// The checks run in order: an open Send To dialog is brought forward; a contact read under way
// means the dialog is coming; files still being read, or a send still running, are refused with a
// message.
void CNoteDlg::SendNote()
{
    if (m_sendTo) {
        m_sendTo->raise();
        m_sendTo->activateWindow();
        return;
    }
    if (m_readingContacts)
        return; // the dialog is on its way
    if (!readyToSend())
        return;
    // The window never waits for a send, so a second one is not started while the first runs.
    if (m_sendRunning) {
        MessageBox::error(this, tr("Erro"),
                          tr("Esta nota ainda está sendo enviada. Espere o fim do envio para "
                             "enviá-la de novo."));
        return;
    }
    // The contact list's file may be slow to read (a home folder on the network); the window
    // stays live meanwhile.
    m_readingContacts = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ContactNames::readList(this, [this](std::unique_ptr<CListaContatos> contacts) {
        m_readingContacts = false;
        QGuiApplication::restoreOverrideCursor();
        openSendTo(std::move(contacts));
    });
}

// The Send To dialog is made only once the contacts are in; it takes ownership of them.
void CNoteDlg::openSendTo(std::unique_ptr<CListaContatos> contacts)
{
    // Hidden meanwhile (closed, or every note hidden): the user has moved on.
    if (!isVisible())
        return;
    auto* dialog = new CSendToDlg(std::move(contacts), this);
    // The sender's address is preselected, so an answer goes back to whoever sent the note.
    dialog->SetPreselectedAddress(ipv4ToDword(GetSenderAddress()));
    dialog->setDiscovery(m_pOwner ? m_pOwner->peerDiscovery() : nullptr);
    m_sendTo = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        // Recipients are read before deleteLater, and m_sendTo is cleared so SendNote can open a
        // new dialog.
        const QStringList recipients = dialog->GetRecipients();
        m_sendTo = nullptr;
        dialog->deleteLater();
        // Nobody chosen: nothing is sent, so a close-at-send note is not closed either.
        if (result == QDialog::Accepted && !recipients.isEmpty())
            startSend(recipients);
    });
    // Modal for this note only; the other notes stay usable, and nothing waits here.
    dialog->open();
}

bool CNoteDlg::readyToSend()
{
    if (!isAddingFiles())
        return true;
    MessageBox::error(this, tr("Erro"),
                      tr("Os arquivos anexados a esta nota ainda estão sendo lidos. Espere o fim "
                         "da leitura para enviá-la."));
    return false;
}

// The wait cursor covers record(), which may re-serialise the body. A missing FilaAutomatica
// setting counts as 0, so nothing is queued automatically.
void CNoteDlg::startSend(const QStringList& recipients)
{
    // Files dropped while the Send To dialog was open may still be being read.
    if (!readyToSend())
        return;
    // The send works on what the note holds now; later edits do not reach it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_sendSnapshot = record();
    QGuiApplication::restoreOverrideCursor();
    m_sendRunning = true;
    SetSending(true);
    m_autoQueue = platform::Settings().dword(u"FilaAutomatica"_s).value_or(0) != 0;
    // Close-at-send is read when the send ends, as the user may change it meanwhile.
    noteSender()->SendNote(m_sendSnapshot, recipients, false);
}

// Each failing recipient keeps this send's snapshot and reason; a later failure for the same
// recipient replaces its entry.
void CNoteDlg::recipientFailed(const QString& recipient, const QString& reason)
{
    m_missed.insert(recipient, {m_sendSnapshot, reason});
    statusDialog()->MarkFailed(recipient, reason);
    if (m_autoQueue)
        queueFailed(recipient);
}

// The name is taken from the status window's row for the address, the last matching row if
// several, empty if none. The entry goes only when the owner accepts it, so a refused queue can be
// asked again.
void CNoteDlg::queueFailed(const QString& recipient)
{
    const auto missed = m_missed.constFind(recipient);
    if (missed == m_missed.cend() || !m_pOwner)
        return;
    CStatusEnvioDlg* status = statusDialog();
    QString name;
    for (int row = 0; row < status->rowCount(); ++row)
        if (status->addressAt(row) == recipient)
            name = status->nameAt(row);
    if (m_pOwner->queueSend(missed->note, recipient, name, missed->reason)) {
        status->MarkQueued(recipient);
        m_missed.erase(missed);
    }
}

// 0 means every step went well: the indicator goes and a close-at-send note closes. Any other code
// leaves the red indicator and the note open.
void CNoteDlg::sendFinished(int code)
{
    m_sendRunning = false;
    if (code == 0) {
        SetSending(false);
        if (m_bCloseAtSend)
            CloseNote();
    } else {
        ShowSendFailed();
    }
}

// With no send running the sender stays a child and goes with the window.
void CNoteDlg::releaseSender()
{
    if (!m_sender || !m_sender->isSending())
        return;
    // A send still running goes on with its snapshot, on its own; the window is not kept and
    // does not wait for it. The sender goes once its thread has ended, at the latest with the
    // application.
    CEnviaNote* sender = m_sender;
    m_sender = nullptr;
    m_sendRunning = false;
    // Disconnected so its queued signals reach neither this window nor its status window;
    // reparented so deleting the window does not delete it.
    sender->disconnect(this);
    if (m_statusDlg)
        sender->disconnect(m_statusDlg);
    sender->setParent(QCoreApplication::instance());
    sender->deleteWhenIdle();
}

// Ctrl with Return or keypad Enter sends even with other modifiers held, as only the Control bit
// is tested; the five shortcuts need the exact combination.
bool CNoteDlg::preTranslateKey(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        m_actions.send->trigger();
        return true;
    }
    const QKeySequence pressed(event->keyCombination());
    for (QAction* action : {m_actions.color, m_actions.font, m_actions.personalize,
                            m_actions.saveDefault, m_actions.attach}) {
        if (action->shortcut() == pressed) {
            action->trigger();
            return true;
        }
    }
    // The Sending Status window, as the sending indicator opens it, while it shows.
    if (pressed == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) && !m_btnSending->isHidden()) {
        showStatus();
        return true;
    }
    return CNoteBaseDlg::preTranslateKey(event);
}

// Only the first reason is returned. Any empty list, including the one given when the note closed
// during the wait, counts as success.
Status CNoteDlg::AddAttachmentFromFile(const QString& path)
{
    const QStringList errors = AddDroppedFiles({path});
    if (!errors.isEmpty())
        return Error{errors.first()};
    return Status::success();
}

void CNoteDlg::updateAttachButton()
{
    if (CNoteButton* button = attachButton())
        button->setVisible(!m_attachments.isEmpty());
}

// Both the generation and the count must match. If a write of generation 5 ends after another
// attach made it 6, the copies in memory stay.
void CNoteDlg::adoptStoredAttachments(const QList<CMemoryStream>& stored, quint64 generation)
{
    if (generation != m_attachmentsGeneration || stored.size() != m_attachments.size())
        return;
    m_attachments = stored;
}

void CNoteDlg::stored(const QString& path, const QList<CMemoryStream>& attachments,
                      quint64 generation)
{
    // The path is always taken; an empty list leaves the attachments as they are.
    FilePath = path;
    if (!attachments.isEmpty())
        adoptStoredAttachments(attachments, generation);
}

// The new generation keeps an earlier write's stored attachments from replacing the edited ones.
void CNoteDlg::attachmentsChanged()
{
    ++m_attachmentsGeneration;
    updateAttachButton();
    notifyChanged();
}

// Refused unless at least one local file is carried, so the cursor shows no drop for web links.
void CNoteDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// AddDroppedFiles serves events until the files are read; the drop is accepted after that, and the
// reasons are shown one per line.
void CNoteDlg::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    const QStringList errors = AddDroppedFiles(files);
    event->acceptProposedAction();
    if (!errors.isEmpty())
        MessageBox::error(this, tr("Erro"), errors.join(u'\n'));
}

// The title text gives up one height only when the indicator was hidden, so repeated calls don't
// shrink it twice; turning off gives it back the same way. blink() runs at once so the first
// bitmap shows without waiting a tick.
void CNoteDlg::SetSending(bool on)
{
    const int h = m_rcTitleBar.height();
    if (on) {
        if (m_btnSending->isHidden())
            m_rcTitleText.right -= h; // room for the indicator
        m_btnSending->show();
        m_blinking = true;
        m_blinkOn = true;
        blink();
        m_blinkTimer->start();
    } else {
        if (!m_btnSending->isHidden())
            m_rcTitleText.right += h;
        m_btnSending->hide();
        m_blinkTimer->stop();
        m_blinking = false;
        if (m_statusDlg)
            m_statusDlg->ClearIfHidden();
    }
    update();
}

// Blinking stops and the red bitmap stays; isSending() is then false though the indicator shows.
void CNoteDlg::ShowSendFailed()
{
    m_blinkTimer->stop();
    m_blinking = false;
    if (m_btnSending->isHidden())
        m_rcTitleText.right -= m_rcTitleBar.height();
    m_btnSending->SetBitmap(kSendFailed);
    m_btnSending->show();
    m_btnSending->Redraw();
    update();
}

// Alternates each tick: with m_blinkOn true it shows kSendIdle and flips, so the next tick shows
// kSendBlink.
void CNoteDlg::blink()
{
    m_btnSending->SetBitmap(m_blinkOn ? kSendIdle : kSendBlink);
    m_btnSending->Redraw();
    m_blinkOn = !m_blinkOn;
}

// The frame's close button discards the note, the same as Ctrl+F4.
void CNoteDlg::requestClose()
{
    CloseNote();
}

void CNoteDlg::CloseNote()
{
    // Files still being read never reach a closed note.
    if (m_reader)
        m_reader->cancel();
    if (m_addWaits > 0) {
        // A wait for them is still on this window's stack: it closes the note as it ends.
        m_closeAfterAdding = true;
        return;
    }
    // A running send is detached first, so it finishes with its snapshot after the window is gone.
    releaseSender();
    if (m_statusDlg)
        m_statusDlg->hide();
    m_blinkTimer->stop();
    m_blinking = false;
    if (m_pOwner)
        m_pOwner->RemoveNote(this); // deletes the file and, soon, this window
    else
        hide();
}

void CNoteDlg::closeEvent(QCloseEvent* event)
{
    // Only the user's own close discards a note; any other close (the program quitting, the
    // session ending, a window manager) merely hides it.
    event->accept();
}

// The title editor keeps the focus while it is open; only then is the text skipped.
void CNoteDlg::changeEvent(QEvent* event)
{
    CNoteBaseDlg::changeEvent(event);
    // A note that becomes active gives its text the keyboard.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_edit &&
        !titleEditorOpen())
        m_edit->setFocus(Qt::ActiveWindowFocusReason);
}

// The English text or the default one, by the program's language; a resource that fails to open
// leaves the editor as it was. Loaded outside m_filling, so the text counts as an edit of the
// body.
void CNoteDlg::LoadAboutText()
{
    QFile about(platform::loadLanguage() == platform::Language::English ? u":/about_en.rtf"_s
                                                                        : u":/about.rtf"_s);
    if (about.open(QIODevice::ReadOnly))
        m_edit->ReadRtf(CMemoryStream::fromBytes(about.readAll()));
}
