#include "ui/note/CNoteDlg.h"

#include "contacts/CListaContatos.h"
#include "notes/CodePage.h"
#include "notes/NoteTime.h"
#include "ui/note/INoteOwner.h"
#include "ui/note/RtfTextDocument.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTitleLimit = 200;
constexpr QSize kDefaultSize(220, 200);

} // namespace

CNoteDlg* CNoteDlg::NewNoteWindow(INoteOwner* owner, bool show)
{
    auto* note = new CNoteDlg(owner);
    if (owner)
        owner->AddNote(note);
    if (show) {
        note->show();
        note->raise();
        note->activateWindow();
    }
    return note;
}

CNoteDlg::CNoteDlg(INoteOwner* owner, QWidget* parent) : QWidget(parent, Qt::Tool), m_pOwner(owner)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    NoteTime = QDateTime::currentSecsSinceEpoch();
    m_record.noteTime = NoteTime;

    m_title = new QLineEdit(this);
    m_title->setMaxLength(kTitleLimit);
    m_title->setFrame(false);
    m_edit = new QTextEdit(this);
    m_edit->setAcceptRichText(true);
    m_status = new QLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(1);
    layout->addWidget(m_title);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_status);
    resize(kDefaultSize);

    connect(m_title, &QLineEdit::textEdited, this, [this] {
        updateCaption();
        notifyChanged();
    });
    connect(m_edit->document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_filling)
            return;
        m_bodyEdited = true;
        notifyChanged();
    });
    updateCaption();
    applyBackground();
    updateStatus();
}

CNoteDlg::~CNoteDlg() = default;

void CNoteDlg::notifyChanged()
{
    if (!m_filling)
        Q_EMIT changed(this);
}

QString CNoteDlg::GetTitle() const
{
    return m_title->text();
}

void CNoteDlg::SetTitle(const QString& title)
{
    m_title->setText(title.left(kTitleLimit));
    updateCaption();
    notifyChanged();
}

QString CNoteDlg::bodyPlainText() const
{
    return m_edit->toPlainText();
}

void CNoteDlg::SetSenderAddress(const Ipv4Bytes& address)
{
    m_record.senderAddress = address;
    m_strTitleSuffix.clear();
    if (address != Ipv4Bytes{}) {
        const QString name = CListaContatos().GetName(ipv4ToDword(address));
        m_strTitleSuffix = name.isEmpty() ? QStringLiteral(" - De: (%1)").arg(ipv4ToString(address))
                                          : QStringLiteral(" - De: (%1)").arg(name);
    }
    updateCaption();
}

NoteRecord CNoteDlg::record() const
{
    NoteRecord note = m_record;
    const QRect r = geometry();
    note.windowRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    note.noteTime = NoteTime;
    note.setTitleText(GetTitle());
    if (m_bodyEdited)
        note.body = writeRtf(m_edit->document());
    return note;
}

void CNoteDlg::setRecord(const NoteRecord& note)
{
    m_filling = true;
    m_record = note;
    NoteTime = note.noteTime;
    m_title->setText(note.titleText().left(kTitleLimit));
    readRtf(m_edit->document(), note.body);
    m_bodyEdited = false;
    const NoteRect& r = note.windowRect;
    if (r.right > r.left && r.bottom > r.top)
        setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    SetSenderAddress(note.senderAddress);
    applyBackground();
    updateStatus();
    m_filling = false;
}

void CNoteDlg::applyBackground()
{
    // COLORREF is 0x00BBGGRR.
    const quint32 c = m_record.backColor;
    const QColor color(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    setPalette(palette);
    setAutoFillBackground(true);
}

void CNoteDlg::updateCaption()
{
    setWindowTitle(GetTitle() + m_strTitleSuffix);
}

void CNoteDlg::updateStatus()
{
    m_status->setText(::NoteTime::toDisplayText(NoteTime));
}

void CNoteDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_pOwner)
        m_pOwner->RemoveNote(this);
}

void CNoteDlg::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        notifyChanged();
}

void CNoteDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        notifyChanged();
}
