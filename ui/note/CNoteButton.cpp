#include "ui/note/CNoteButton.h"

#include "ui/note/NoteAccessibility.h"

#include <QEnterEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#ifndef QUILLPOST_NO_SVG
#include <QSvgRenderer>
#endif
#include <QtMath>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The program's bitmaps and their sizes in logical pixels. The images are drawn on that grid, so
// they stay sharp at whole device pixel ratios.
struct BitmapResource
{
    int number;
    int width;
    int height;
};

constexpr BitmapResource kBitmaps[] = {
    {138, 6, 11},  // paper clip
    {143, 15, 16}, // monitor, dark screen
    {146, 14, 14}, // paint brush
    {147, 14, 13}, // hammer
    {148, 13, 13}, // floppy disk
    {149, 11, 12}, // two opposite arrows
    {236, 15, 10}, // pin seen from the side
    {237, 12, 12}, // pin seen head-on
    {238, 15, 16}, // monitor, green screen
    {239, 15, 16}, // monitor, red screen
    {240, 14, 14}, // letter A
    {241, 13, 13}, // red dot in a ring (Exit)
    {242, 13, 13}, // arrow pointing up (Show All)
    {243, 13, 13}, // arrow pointing down (Hide All)
    {244, 13, 13}, // small red note (New Note)
};

const BitmapResource* findBitmap(int number)
{
    for (const BitmapResource& bitmap : kBitmaps) {
        if (bitmap.number == number)
            return &bitmap;
    }
    return nullptr;
}

// Longest window text that is drawn.
constexpr int kMaxTextLength = 254;

QRgb rgbFromColorRef(quint32 colorRef)
{
    return qRgb(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

// Key of a cache entry for a device pixel ratio (hundredths are fine enough).
int ratioKey(qreal devicePixelRatio)
{
    return qRound(devicePixelRatio * 100);
}

// Images are only rendered and keyed on the GUI thread, so plain statics will do.
QHash<QPair<int, int>, QImage>& renderedBitmaps()
{
    static QHash<QPair<int, int>, QImage> cache;
    return cache;
}

// Copies of images with their transparent colour taken out. Few images and colours are ever
// used together; the bound only guards against a caller feeding new images endlessly.
QHash<QPair<qint64, quint32>, QImage>& keyedImages()
{
    static QHash<QPair<qint64, quint32>, QImage> cache;
    return cache;
}
constexpr qsizetype kMaxKeyedImages = 64;

QImage withoutColor(const QImage& image, quint32 transparent)
{
    const QPair<qint64, quint32> key(image.cacheKey(), transparent);
    auto& cache = keyedImages();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();

    // Non-premultiplied, so that a half-covered edge pixel of the key colour still compares
    // equal and goes with the rest of that colour instead of leaving a fringe.
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = rgbFromColorRef(transparent) & RGB_MASK;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((line[x] & RGB_MASK) == rgb)
                line[x] = 0;
        }
    }
    keyed = keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    keyed.setDevicePixelRatio(image.devicePixelRatio());

    if (cache.size() >= kMaxKeyedImages)
        cache.clear();
    cache.insert(key, keyed);
    return keyed;
}

// The pixel ratio of what the painter really paints on: the backing store, or the image or
// pixmap a widget is rendered into, which may differ from the widget's own.
qreal paintRatio(QPainter& painter)
{
    if (const QPaintEngine* engine = painter.paintEngine(); engine && engine->paintDevice())
        return engine->paintDevice()->devicePixelRatioF();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// Fills, in a box of logical size (width, height) at origin, every device pixel whose centre
// (in logical coordinates relative to the box) satisfies inside. The glyphs are drawn this way
// so that they are as sharp as a font bitmap at every device pixel ratio.
void fillDevicePixels(QPainter& painter, const QPoint& origin, int width, int height,
                      const QColor& color, const std::function<bool(qreal, qreal)>& inside)
{
    const qreal ratio = paintRatio(painter);
    const int columns = qRound(width * ratio);
    const int rows = qRound(height * ratio);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(origin);
    painter.scale(1 / ratio, 1 / ratio);
    for (int y = 0; y < rows; ++y) {
        const qreal v = (y + 0.5) / ratio;
        int runStart = -1;
        for (int x = 0; x <= columns; ++x) {
            const bool in = x < columns && inside((x + 0.5) / ratio, v);
            if (in && runStart < 0) {
                runStart = x;
            } else if (!in && runStart >= 0) {
                painter.fillRect(QRect(runStart, y, x - runStart, 1), color);
                runStart = -1;
            }
        }
    }
    painter.restore();
}

// The close cross: two strokes two pixels wide over an 8 x 7 box, as the symbol font draws it.
// The second stroke mirrors the first, so the cross stays symmetric at every pixel ratio.
void drawCloseCross(QPainter& painter, const QRect& rect, const QColor& color)
{
    constexpr int w = 8, h = 7;
    const QPoint origin(rect.left() + (rect.width() - w) / 2, rect.top() + (rect.height() - h) / 2);
    fillDevicePixels(painter, origin, w, h, color, [](qreal u, qreal v) {
        // The stroke from the top left has its centre line at u - v == 0.5.
        auto stroke = [v](qreal x) { return x - v >= -0.5 && x - v < 1.5; };
        return stroke(u) || stroke(w - u);
    });
}

// The size grip: three diagonal bands, two pixels wide, in the bottom-right 12 x 12 corner.
void drawSizeGrip(QPainter& painter, const QRect& rect, const QColor& color)
{
    constexpr int side = 12;
    const QPoint origin(rect.right() + 1 - side, rect.bottom() + 1 - side);
    fillDevicePixels(painter, origin, side, side, color, [](qreal u, qreal v) {
        // Distance from the corner along both axes: 1 for the corner pixel, 2 beside it, ...
        const qreal d = (side - u) + (side - v);
        for (const qreal band : {1.0, 5.0, 9.0}) {
            if (d >= band + 0.5 && d < band + 2.5)
                return true;
        }
        return false;
    });
}

void drawPlainText(QPainter& painter, const QRect& rect, const QString& text, const QColor& color)
{
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

// An edge as the platform's 3-D borders draw it: top and left lines first, then the bottom and
// right lines over the whole length, so they own the two far corners.
void drawFrameLines(QPainter& painter, const QRect& r, const QColor& topLeft,
                    const QColor& bottomRight)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

void drawEdge(QPainter& painter, const QRect& rect, bool sunken, const QPalette& palette)
{
    if (sunken) {
        drawFrameLines(painter, rect, palette.color(QPalette::Dark),
                       palette.color(QPalette::Light));
        drawFrameLines(painter, rect.adjusted(1, 1, -1, -1), palette.color(QPalette::Shadow),
                       palette.color(QPalette::Midlight));
    } else {
        drawFrameLines(painter, rect, palette.color(QPalette::Light),
                       palette.color(QPalette::Dark));
    }
}

} // namespace

CNoteButton::CNoteButton(QWidget* parent) : QWidget(parent)
{
    // Read as a button by assistive technology, not as a bare surface.
    NoteAccessibility::install();
    setMouseTracking(true);
    // The parent's painting (the title bar's gradient) shows around the glyph or bitmap.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
}

CNoteButton::~CNoteButton() = default;

bool CNoteButton::CreateButton(QWidget* parent, const QRect& rect, int id)
{
    // A child window cannot be made without a parent.
    if (!parent)
        return false;
    m_id = id;
    setObjectName(u"CNoteButton%1"_s.arg(id));
    if (parentWidget() != parent)
        setParent(parent);
    setGeometry(rect);
    show();
    return true;
}

void CNoteButton::SetBitmap(int resource)
{
    m_bitmap = bitmapImage(resource, devicePixelRatioF());
    m_bitmapId = m_bitmap.isNull() ? 0 : resource;
}

void CNoteButton::SetTransparentColor(quint32 colorRef)
{
    m_crTransparent = colorRef;
}

void CNoteButton::SetText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void CNoteButton::Redraw()
{
    if (QWidget* parent = parentWidget())
        parent->update(geometry());
    update();
}

void CNoteButton::NotifyParent()
{
    // Only the parent hears of a click, and only once the current event has been handled.
    if (!parentWidget())
        return;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT noteButton(this); }, Qt::QueuedConnection);
}

QIcon CNoteButton::bitmapIcon(int resource)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = bitmapImage(resource, ratio);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QImage CNoteButton::bitmapImage(int resource, qreal devicePixelRatio)
{
    const BitmapResource* bitmap = findBitmap(resource);
    if (!bitmap || !(devicePixelRatio > 0))
        return {};

    const QPair<int, int> key(resource, ratioKey(devicePixelRatio));
    auto& cache = renderedBitmaps();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();

#ifdef QUILLPOST_NO_SVG
    // Rendered when the program was built, at whole scales: the next one up, scaled down
    // smoothly at fractional ratios.
    const int scale = qBound(1, qCeil(devicePixelRatio - 1e-6), 4);
    const QImage rendered(u":/bitmaps/bmp%1-x%2.png"_s.arg(resource).arg(scale));
    if (rendered.isNull())
        return {};
#else
    QSvgRenderer renderer(u":/bitmaps/bmp%1.svg"_s.arg(resource));
    if (!renderer.isValid())
        return {};
#endif
    // Whole device pixels; at fractional ratios the picture keeps its proportions and the last
    // row and column may stay partly empty.
    const QSizeF scaled = QSizeF(bitmap->width, bitmap->height) * devicePixelRatio;
    QImage image(qCeil(scaled.width() - 1e-6), qCeil(scaled.height() - 1e-6),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
#ifdef QUILLPOST_NO_SVG
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), scaled), rendered);
#else
        renderer.render(&painter, QRectF(QPointF(0, 0), scaled));
#endif
    }
    image.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, image);
    return image;
}

void CNoteButton::DrawTransparentBitmap(QPainter& painter, const QRect& r, const QImage& image,
                                        quint32 transparent)
{
    if (image.isNull() || r.isEmpty())
        return;
    const QImage keyed = withoutColor(image, transparent);
    const int w = qRound(image.width() / image.devicePixelRatio());
    const int h = qRound(image.height() / image.devicePixelRatio());
    // Integer division truncates toward zero, also when the bitmap is larger than r.
    const int x0 = (r.width() - w) / 2;
    const int y0 = (r.height() - h) / 2;
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    painter.drawImage(QPointF(r.left() + x0, r.top() + y0), keyed);
    painter.restore();
}

void CNoteButton::drawGlyph(QPainter& painter, const QRect& rect, QChar glyph, const QColor& color)
{
    if (glyph == u'r')
        drawCloseCross(painter, rect, color);
    else if (glyph == u'o')
        drawSizeGrip(painter, rect, color);
    else
        drawPlainText(painter, rect, QString(glyph), color);
}

void CNoteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect rc = rect();
    // Glyphs use the plain black that text gets by default, whatever the palette.
    const QColor textColor(Qt::black);
    if (!m_text.isEmpty()) {
        const QString text = m_text.left(kMaxTextLength);
        if (text.size() == 1)
            drawGlyph(painter, rc, text.at(0), textColor);
        else
            drawPlainText(painter, rc, text, textColor);
    } else if (m_bitmapId != 0) {
        // Rendered again when the button moved to a screen of another pixel ratio.
        const qreal ratio = paintRatio(painter);
        if (ratioKey(m_bitmap.devicePixelRatio()) != ratioKey(ratio))
            m_bitmap = bitmapImage(m_bitmapId, ratio);
        DrawTransparentBitmap(painter, rc, m_bitmap, m_crTransparent);
    }
    if (m_bHover)
        drawEdge(painter, rc, m_bPressed, palette());
}

void CNoteButton::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    if (!m_bHover && inside) {
        m_bHover = true;
        Redraw();
    } else if (m_bHover && m_bPressed && !inside) {
        m_bHover = false;
        Redraw();
    }
    QWidget::mouseMoveEvent(event);
}

void CNoteButton::leaveEvent(QEvent* event)
{
    // A button still held keeps the press: coming back shows it sunken again at once.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        m_bPressed = false;
    m_bHover = false;
    Redraw();
    QWidget::leaveEvent(event);
}

void CNoteButton::enterEvent(QEnterEvent* event)
{
    // Hover begins with the first move over the button, not on entering.
    QWidget::enterEvent(event);
}

void CNoteButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (!m_bPressed) {
        m_bPressed = true;
        Redraw();
    }
}

void CNoteButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (!m_bPressed)
        return;
    m_bPressed = false;
    if (rect().contains(event->position().toPoint()) && parentWidget())
        NotifyParent();
    Redraw();
}
