#include "ui/dialogs/CButtonCor.h"

#include "ui/Contrast.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

CButtonCor::CButtonCor(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), m_color(colorToRef(palette().color(QPalette::Button)))
{
    setMouseTracking(true); // the hover look follows plain moves
    setFlat(true);
    // Reached with Tab like any control, but never the dialog's default: Enter belongs to OK.
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

CButtonCor::~CButtonCor() = default;

void CButtonCor::SetColor(quint32 colorRef)
{
    m_color = colorRef & 0xFFFFFF;
    m_colorSet = true;
    update();
}

QColor CButtonCor::faceColor() const
{
    if (m_colorSet)
        return colorFromRef(m_color);
    return Contrast::readableFace(m_fonte.color(), palette(), QPalette::Button);
}

void CButtonCor::SetFonte(const CFonte& fonte)
{
    m_fonte.CopyFrom(fonte);
    update();
}

void CButtonCor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect rc = rect();
    const QString caption = text().left(kMaxCaption);
    if (!caption.isEmpty()) {
        const QColor swatch = faceColor();
        painter.fillRect(rc, swatch);
        painter.setFont(m_fonte.GetFont());
        painter.setPen(m_fonte.color());
        // Opaque text cells on the swatch, as the face itself.
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(swatch);
        painter.drawText(rc, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    }
    if (m_bHover || m_keyboardFocus)
        drawFrame(painter, m_bPressed);
}

void CButtonCor::focusInEvent(QFocusEvent* event)
{
    QPushButton::focusInEvent(event);
    m_keyboardFocus = event->reason() == Qt::TabFocusReason ||
                      event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    update();
}

void CButtonCor::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

// The classic 3-D edges: a sunken frame of two rings (shadow over dark shadow, highlight under
// light), or a single raised ring (highlight at the top and left, shadow at the bottom and
// right).
void CButtonCor::drawFrame(QPainter& painter, bool sunken) const
{
    const QPalette& pal = palette();
    const auto ring = [&painter](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        if (r.width() <= 0 || r.height() <= 0)
            return;
        painter.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    };
    const QRect rc = rect();
    if (sunken) {
        ring(rc, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        ring(rc.adjusted(1, 1, -1, -1), pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
    } else {
        ring(rc, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    }
}

void CButtonCor::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    if (!m_bHover && inside) {
        m_bHover = true;
        update();
    } else if (m_bHover && m_bPressed && !inside) {
        // The button holds the mouse while pressed: leaving shows the pushed-outside look.
        m_bHover = false;
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

void CButtonCor::leaveEvent(QEvent*)
{
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        m_bPressed = false;
    m_bHover = false;
    update();
}

void CButtonCor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_bPressed) {
        m_bPressed = true;
        m_keyboardFocus = false;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void CButtonCor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_bPressed) {
        m_bPressed = false;
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}
