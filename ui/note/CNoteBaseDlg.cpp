#include "ui/note/CNoteBaseDlg.h"

#include "notes/NoteDefaults.h"
#include "platform/Settings.h"
#include "ui/note/CEditTitulo.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/NoteAccessibility.h"
#include "ui/note/NotePlacement.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int H = CNoteBaseDlg::kTitleBarHeight;
// Ctrl+Shift+arrows never make a side this short or shorter.
constexpr int kKeyResizeMinimum = 50;
// The width of the sizing band along the edges, as the platform's sizing frame is wide.
constexpr int kSizeMargin = 4;
// Extent of the size-grip glyph; its height is the least height of the status line.
constexpr QSize kSizeGrip(13, 15);
// The largest step of the pointer, in pixels, at which a drag is handed to the window system.
constexpr int kHandOverStep = 2;
// Where a frame is made before the defaults move it.
const QRect kCreationRect(10, 10, 290, 190);

QColor systemColor(QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(QPalette::Active, role);
}

} // namespace

CNoteBaseDlg::CNoteBaseDlg(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      m_crTitleBegin(colorToRef(systemColor(QPalette::Highlight))),
      m_crTitleEnd(colorToRef(systemColor(QPalette::Button))), m_nSizeMargin(kSizeMargin),
      m_sizeGrip(kSizeGrip)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    setMouseTracking(true);
    setMinimumSize(kMinWidth, kMinHeight);
    setFocusPolicy(Qt::NoFocus);
}

CNoteBaseDlg::~CNoteBaseDlg()
{
    // Children die after this frame; an open title field must not commit into it then.
    if (m_editTitle)
        m_editTitle->disconnect(this);
}

bool CNoteBaseDlg::CreateFrame(QWidget* parent)
{
    if (parent)
        setParent(parent, windowFlags());
    setGeometry(kCreationRect);
    // The first layout happens before the buttons exist, as the window is made.
    layoutFrame(kCreationRect.width(), kCreationRect.height());
    CreateButtons();
    m_editTitle = new CEditTitulo(this);
    m_editTitle->CreateEditor(this, QPoint(m_rcTitleBar.left + H + 1, m_rcTitleBar.top),
                              IdTitleEdit);
    connect(m_editTitle, &CEditTitulo::titleCommitted, this, &CNoteBaseDlg::titleCommitted);
    watchKeys(m_editTitle);
    m_rcTitleText = {m_rcTitleBar.left + H, m_rcTitleBar.top, m_rcTitleBar.right - H,
                     m_rcTitleBar.bottom};
    m_titleArea = new NoteTextArea(this);
    m_titleArea->setObjectName(u"titleArea"_s);
    m_titleArea->setAccessibleDescription(tr("The note's title. F2 or a double click edits it."));
    m_statusArea = new NoteTextArea(this);
    m_statusArea->setObjectName(u"statusArea"_s);
    m_statusArea->setAccessibleDescription(tr("When the note was written or arrived."));
    // Below the buttons, so that they stay on top for the mouse and for the screen reader.
    m_titleArea->lower();
    m_statusArea->lower();
    // The status line is as tall as the attachments button, which exists only now; the close
    // button keeps the place it was made at.
    placeStatusLine(m_laidOutSize.width(), m_laidOutSize.height());
    placeTextAreas();
    describeTitle();
    m_created = true;
    LoadDefaults();
    return true;
}

void CNoteBaseDlg::CreateButtons()
{
    m_btnClose = new CNoteButton(this);
    m_btnClose->CreateButton(
        this, QRect(m_rcTitleBar.right - H, m_rcTitleBar.top, H, H - m_rcTitleBar.top), IdClose);
    m_btnClose->SetText(u"r"_s);
    m_btnClose->setAccessibleName(tr("Close"));
    m_btnClose->setAccessibleDescription(tr("Takes the note off the desktop (Ctrl+F4)."));

    m_btnAttach = new CNoteButton(this);
    m_btnAttach->CreateButton(this, QRect(m_rcStatus.right - H - 2, m_rcStatus.top, H, H),
                              IdAttach);
    m_btnAttach->SetBitmap(kPaperClip);
    m_btnAttach->setAccessibleName(tr("Attachments"));
    m_btnAttach->setAccessibleDescription(tr("Shows the files attached to the note."));
    m_btnAttach->hide();

    m_btnPin = new CNoteButton(this);
    m_btnPin->CreateButton(
        this,
        QRect(m_rcTitleBar.left, m_rcTitleBar.top, H - m_rcTitleBar.left, H - m_rcTitleBar.top),
        IdPin);
    m_btnPin->SetBitmap(m_topMost ? kPinOn : kPinOff);
    m_btnPin->setAccessibleName(tr("Always on top"));
    m_btnPin->setAccessibleDescription(tr("Keeps the note above other windows (Ctrl+T)."));
    m_btnPin->setProperty(NoteAccessibility::kCheckedProperty, m_topMost);

    for (CNoteButton* button : {m_btnClose.get(), m_btnAttach.get(), m_btnPin.get()})
        connect(button, &CNoteButton::noteButton, this, &CNoteBaseDlg::onNoteButton);
}

void CNoteBaseDlg::layoutFrame(int cx, int cy)
{
    m_laidOutSize = QSize(cx, cy);
    const int b = m_nBorder;
    const int oldWidth = m_rcTitleBar.width();
    m_rcTitleBar = {b, b, cx - b, b + H};
    m_rcTitleText.right += m_rcTitleBar.width() - oldWidth;
    if (m_btnClose)
        m_btnClose->move(cx - 22, b + 1);
    placeStatusLine(cx, cy);
    placeTextAreas();
    update();
}

void CNoteBaseDlg::placeStatusLine(int cx, int cy)
{
    const int b = m_nBorder;
    const int hs =
        m_btnAttach ? m_btnAttach->height() : QFontMetrics(m_fontStatus.GetFont()).height();
    const int s = std::max(hs, m_sizeGrip.height()) + b;
    m_rcStatus = {b, cy - s, cx - b, cy - b};
    if (m_btnAttach)
        m_btnAttach->move(m_rcStatus.right - H - 10, m_rcStatus.top);
}

void CNoteBaseDlg::placeTextAreas()
{
    if (m_titleArea)
        m_titleArea->setGeometry(m_rcTitleBar.left + H, m_rcTitleBar.top,
                                 std::max(0, m_rcTitleBar.width() - 2 * H), m_rcTitleBar.height());
    if (m_statusArea)
        m_statusArea->setGeometry(m_rcStatus.toRect());
}

void CNoteBaseDlg::layoutIfResized()
{
    // A hidden window hears of its new size only when shown; the layout must not wait.
    if (size() != m_laidOutSize)
        layoutFrame(width(), height());
}

void CNoteBaseDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutIfResized();
    if (m_userGeometry || m_dragZone >= 0)
        onUserChange(Change::Geometry);
}

void CNoteBaseDlg::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_userGeometry || m_dragZone >= 0)
        onUserChange(Change::Geometry);
}

void CNoteBaseDlg::SetBackgroundColor(quint32 colorRef)
{
    m_crBackground = colorRef;
    update();
}

void CNoteBaseDlg::SetTitle(const QString& title)
{
    m_title = title;
    setWindowTitle(QString(title).replace(u"[*]"_s, u"[ *]"_s));
    describeTitle();
    update();
}

void CNoteBaseDlg::setTitleSuffix(const QString& suffix)
{
    m_strTitleSuffix = suffix;
    describeTitle();
    update();
}

void CNoteBaseDlg::describeTitle()
{
    if (m_titleArea)
        m_titleArea->setAccessibleName(tr("Title: %1").arg(titleLine()));
}

void CNoteBaseDlg::describeStatus(const QString& text)
{
    if (m_statusArea)
        m_statusArea->setAccessibleName(tr("Date: %1").arg(text));
}

QString CNoteBaseDlg::titleLine() const
{
    QString line = m_title.left(kMaxTitlePaint);
    line += m_strTitleSuffix;
    // One line: line breaks pasted into the title show as spaces.
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line;
}

void CNoteBaseDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect rc = rect();
    const int b = m_nBorder;
    painter.fillRect(rc, colorFromRef(m_crBackground));

    const QRect bar = m_rcTitleBar.toRect();
    QLinearGradient gradient(bar.left(), 0, m_rcTitleBar.right, 0);
    gradient.setColorAt(0, colorFromRef(m_crTitleBegin));
    gradient.setColorAt(1, colorFromRef(m_crTitleEnd));
    painter.fillRect(bar, gradient);

    painter.save();
    painter.setFont(m_fontTitle.GetFont());
    painter.setPen(m_fontTitle.color());
    painter.setClipRect(m_rcTitleText.toRect());
    painter.drawText(m_rcTitleText.toRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleLine());
    painter.restore();

    // Lines are filled one pixel wide, so they stay exact at any device pixel ratio.
    const QColor pen(Qt::black);
    if (b > 0) {
        const int l = rc.left() + b - 1, t = rc.top() + b - 1;
        const int r = rc.right() + 1 - b, btm = rc.bottom() + 1 - b; // rc.right() is inclusive
        painter.fillRect(QRect(l, t, r - l + 1, 1), pen);
        painter.fillRect(QRect(l, btm, r - l + 1, 1), pen);
        painter.fillRect(QRect(l, t, 1, btm - t + 1), pen);
        painter.fillRect(QRect(r, t, 1, btm - t + 1), pen);
    }
    const int sepLeft = m_rcStatus.left + 9, sepRight = m_rcStatus.right - 10;
    if (sepRight > sepLeft)
        painter.fillRect(QRect(sepLeft, m_rcStatus.top, sepRight - sepLeft, 1), pen);
    painter.fillRect(QRect(0, kTitleSeparatorY, rc.width(), 1), pen);

    const QRect gripArea(rc.width() - b - m_sizeGrip.width(), rc.height() - b - m_sizeGrip.height(),
                         m_sizeGrip.width(), m_sizeGrip.height());
    CNoteButton::drawGlyph(painter, gripArea, u'o', pen);

    OnDrawExtra(painter);
}

void CNoteBaseDlg::OnDrawExtra(QPainter&) {}

int CNoteBaseDlg::HitTestEdge(const QPoint& p) const
{
    const int w = width(), h = height(), m = m_nSizeMargin;
    const int x = p.x(), y = p.y();
    if (x <= m)
        return y <= m ? 4 : y < h - m ? 1 : 7;
    if (x >= w - m)
        return y <= m ? 5 : y <= h - m ? 2 : 8;
    return y <= m ? 3 : y < h - m ? 0 : 6;
}

Qt::CursorShape CNoteBaseDlg::cursorForZone(int zone)
{
    switch (zone) {
    case 1:
    case 2:
        return Qt::SizeHorCursor;
    case 3:
    case 6:
        return Qt::SizeVerCursor;
    case 4:
    case 8:
        return Qt::SizeFDiagCursor;
    case 5:
    case 7:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

namespace {

Qt::Edges edgesForZone(int zone)
{
    switch (zone) {
    case 1:
        return Qt::LeftEdge;
    case 2:
        return Qt::RightEdge;
    case 3:
        return Qt::TopEdge;
    case 4:
        return Qt::TopEdge | Qt::LeftEdge;
    case 5:
        return Qt::TopEdge | Qt::RightEdge;
    case 6:
        return Qt::BottomEdge;
    case 7:
        return Qt::BottomEdge | Qt::LeftEdge;
    case 8:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

} // namespace

QRect CNoteBaseDlg::draggedGeometry(int zone, const QRect& start, const QPoint& d)
{
    QRect g = start;
    const Qt::Edges edges = edgesForZone(zone);
    if (zone == 0)
        g.translate(d);
    if (edges & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - kMinWidth));
    if (edges & Qt::RightEdge)
        g.setRight(std::max(g.right() + d.x(), g.left() + kMinWidth - 1));
    if (edges & Qt::TopEdge)
        g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - kMinHeight));
    if (edges & Qt::BottomEdge)
        g.setBottom(std::max(g.bottom() + d.y(), g.top() + kMinHeight - 1));
    return g;
}

void CNoteBaseDlg::mouseMoveEvent(QMouseEvent* event)
{
    const bool pressed = event->buttons() & Qt::LeftButton;
    if (m_dragZone >= 0 && pressed) {
        // Moving or sizing by hand until the window system takes the drag, or throughout where
        // it does not. The window system moves the note by the pointer's travel from where it
        // hears of the drag, which is where the pointer was at the last event: it is offered
        // the drag when the pointer goes slowly, so the note does not fall behind the pointer.
        const QPointF step = event->globalPosition() - m_dragLast;
        m_dragLast = event->globalPosition();
        if (m_offerDragToSystem && step.manhattanLength() <= kHandOverStep && handDragToSystem())
            return;
        setGeometry(draggedGeometry(m_dragZone, m_dragGeometry,
                                    (event->globalPosition() - m_dragStart).toPoint()));
        return;
    }
    if (m_pressZone >= 0 && pressed) {
        const QPointF moved = event->globalPosition() - m_pressStart;
        if (moved.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
            startMouseAction(event->globalPosition());
        return;
    }
    if (!pressed) {
        m_userGeometry = false;
        m_pressZone = -1;
    }
    setCursor(cursorForZone(HitTestEdge(event->position().toPoint())));
    QWidget::mouseMoveEvent(event);
}

void CNoteBaseDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Nothing is handed to the window system yet: a click, a double click or a press held
    // still must reach the note, and the window system would swallow them.
    m_pressZone = HitTestEdge(event->position().toPoint());
    m_pressStart = event->globalPosition();
    // Where the press says the note is: the place the toolkit keeps can lag behind the window
    // manager's placing of a window just mapped, and a drag from there would make the note jump.
    m_pressGeometry = geometry();
    m_pressGeometry.moveTopLeft((event->globalPosition() - event->position()).toPoint());
    setCursor(cursorForZone(m_pressZone));
    event->accept();
}

void CNoteBaseDlg::startMouseAction(const QPointF& globalPos)
{
    // The pointer has already gone a little way: the note follows it by hand first.
    m_dragZone = std::exchange(m_pressZone, -1);
    m_dragStart = m_pressStart;
    m_dragLast = globalPos;
    m_dragGeometry = m_pressGeometry;
    m_userGeometry = true;
    // Where the window system cannot be told where windows go (Wayland), only it can move
    // the note: it takes the drag at once.
    m_offerDragToSystem = true;
    if (QGuiApplication::platformName().startsWith("wayland"_L1) && handDragToSystem())
        return;
    setGeometry(draggedGeometry(m_dragZone, m_dragGeometry, (globalPos - m_dragStart).toPoint()));
}

bool CNoteBaseDlg::handDragToSystem()
{
    m_offerDragToSystem = false;
    QWindow* window = windowHandle();
    const bool system =
        window && (m_dragZone == 0 ? window->startSystemMove()
                                   : window->startSystemResize(edgesForZone(m_dragZone)));
    if (system)
        m_dragZone = -1;
    return system;
}

void CNoteBaseDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressZone = -1;
        m_dragZone = -1;
        m_offerDragToSystem = false;
    }
    QWidget::mouseReleaseEvent(event);
}

void CNoteBaseDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    FrameRect editable = m_rcTitleBar;
    editable.left += H + 1;
    editable.right -= H + 1;
    if (event->button() == Qt::LeftButton && editable.contains(event->position().toPoint()))
        beginTitleEdit();
    QWidget::mouseDoubleClickEvent(event);
}

void CNoteBaseDlg::beginTitleEdit()
{
    if (!m_editTitle)
        return;
    m_dragZone = -1;
    m_pressZone = -1;
    const QRect rect(m_editTitle->x(), m_editTitle->y(), m_rcTitleBar.width() - 2 * (H + 1),
                     m_rcTitleBar.height() - 1);
    m_editTitle->beginEdit(rect, m_title);
}

bool CNoteBaseDlg::titleEditorOpen() const
{
    return m_editTitle && m_editTitle->isVisible();
}

void CNoteBaseDlg::titleCommitted(const QString& title)
{
    if (title == m_title)
        return;
    SetTitle(title);
    onUserChange(Change::Title);
}

void CNoteBaseDlg::onNoteButton(CNoteButton* button)
{
    if (button == m_btnClose)
        requestClose();
    else if (button == m_btnPin) {
        ToggleTopMost();
    }
}

void CNoteBaseDlg::onUserChange(Change) {}

void CNoteBaseDlg::requestClose()
{
    close();
}

void CNoteBaseDlg::ToggleTopMost()
{
    setTopMost(!m_topMost);
    onUserChange(Change::TopMost);
}

void CNoteBaseDlg::setTopMost(bool on)
{
    m_topMost = on;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow* window = windowHandle()) {
        // Changed on the live window, so the note is not unmapped and shown again.
        overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        overrideWindowFlags(flags);
    }
    if (m_btnPin) {
        m_btnPin->SetBitmap(on ? kPinOn : kPinOff);
        m_btnPin->Redraw();
        m_btnPin->setProperty(NoteAccessibility::kCheckedProperty, on);
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(m_btnPin, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void CNoteBaseDlg::watchKeys(QWidget* child)
{
    child->installEventFilter(this);
}

bool CNoteBaseDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && preTranslateKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CNoteBaseDlg::keyPressEvent(QKeyEvent* event)
{
    if (preTranslateKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CNoteBaseDlg::preTranslateKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // The title is edited from the keyboard as by a double click.
    if (mods == Qt::NoModifier && event->key() == Qt::Key_F2 && !titleEditorOpen()) {
        beginTitleEdit();
        return true;
    }
    if (!ctrl || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!shift)
            return false;
        resizeByKey(event->key());
        return true; // consumed whether or not the size changed
    case Qt::Key_F4:
        if (shift)
            return false;
        requestClose();
        return true;
    case Qt::Key_T:
        ToggleTopMost();
        return true;
    case Qt::Key_H:
        hide();
        return true;
    default:
        return false;
    }
}

bool CNoteBaseDlg::resizeByKey(int key)
{
    int w = width(), h = height();
    switch (key) {
    case Qt::Key_Left:
        w -= 10;
        break;
    case Qt::Key_Right:
        w += 10;
        break;
    case Qt::Key_Up:
        h -= 10;
        break;
    default:
        h += 10;
        break;
    }
    if (w <= kKeyResizeMinimum || h <= kKeyResizeMinimum)
        return false;
    resize(w, h);
    layoutIfResized();
    onUserChange(Change::Geometry);
    return true;
}

void CNoteBaseDlg::ApplyFont(int nWhich, const CFonte& font)
{
    if (nWhich & 1)
        m_fontTitle = font;
    if (nWhich & 2)
        m_fontText = font;
    if (nWhich & 4)
        m_fontStatus = font;
}

void CNoteBaseDlg::LoadDefaults()
{
    const NoteDefaults defaults = NoteDefaults::read(m_crTitleBegin, m_crTitleEnd);
    if (!defaults.stored) {
        SetBackgroundColor(defaults.backColor);
        return;
    }
    m_crTitleBegin = defaults.titleColorBegin;
    m_crTitleEnd = defaults.titleColorEnd;
    const std::pair<const std::optional<CharFormat>&, CFonte*> fonts[] = {
        {defaults.titleFont, &m_fontTitle},
        {defaults.textFont, &m_fontText},
        {defaults.statusFont, &m_fontStatus}};
    for (const auto& [format, font] : fonts) {
        if (format)
            font->SetCharFormat(*format);
    }
    m_bCloseAtSend = defaults.closeAtSend;

    SetTitle(defaults.title);
    const NoteRect& r = defaults.position;
    const QRect placed = NotePlacement::visibleGeometry(r.left, r.top, r.right, r.bottom);
    setGeometry(placed);
    layoutIfResized();
    SetBackgroundColor(defaults.backColor);
}

void CNoteBaseDlg::SaveDefaults() const
{
    const QRect g = geometry();
    NoteDefaults defaults;
    defaults.position = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    defaults.title = m_title;
    defaults.backColor = GetBackgroundColor();
    defaults.titleColorBegin = m_crTitleBegin;
    defaults.titleColorEnd = m_crTitleEnd;
    defaults.titleFont = m_fontTitle.GetCharFormat();
    defaults.textFont = m_fontText.GetCharFormat();
    defaults.statusFont = m_fontStatus.GetCharFormat();
    defaults.closeAtSend = m_bCloseAtSend;
    platform::Settings settings;
    // Write errors are ignored: the defaults of new notes simply stay as they were.
    (void)defaults.write(settings);
}
