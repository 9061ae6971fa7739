#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>

// The small flat button of a note's title bar and status line: close, pin, attachments and the
// sending indicator. It shows a glyph (its window text, "r" being the close cross) or a bitmap
// whose transparent colour lets the parent's painting show through; a raised edge while the
// mouse is over it, a sunken one while pressed. It paints no background of its own. A completed
// click is reported to the parent by the queued signal noteButton(this).
class CNoteButton : public QWidget
{
    Q_OBJECT
public:
    explicit CNoteButton(QWidget* parent = nullptr);
    ~CNoteButton() override;

    // Becomes a visible child of parent at rect (parent's client coordinates) with the control
    // id as its object name's suffix; always true here.
    bool CreateButton(QWidget* parent, const QRect& rect, int id);
    int id() const { return m_id; }

    // Replaces the bitmap by one of the program's resources (136..149, 236..244). An unknown
    // number leaves the button without a bitmap. Does not repaint.
    void SetBitmap(int resource);
    int bitmap() const { return m_bitmapId; }
    // Pixels of exactly this COLORREF are not drawn. Does not repaint.
    void SetTransparentColor(quint32 colorRef);
    quint32 transparentColor() const { return m_crTransparent; }
    // The glyph text ("r" is the close cross, "o" the size grip); empty shows the bitmap.
    void SetText(const QString& text);
    QString text() const { return m_text; }

    // Makes a state change visible: the parent repaints under the button, then the button.
    void Redraw();
    // Reports a click: queued, like a posted message.
    void NotifyParent();

    bool isHover() const { return m_bHover; }
    bool isPressed() const { return m_bPressed; }

    // The image of a bitmap resource at the given device pixel ratio, with its logical size
    // as the table of bitmaps says; a null image for an unknown number.
    static QImage bitmapImage(int resource, qreal devicePixelRatio = 1.0);
    // The bitmap as an icon with its 1x and 2x pictures (menus); a null icon for an unknown
    // number.
    static QIcon bitmapIcon(int resource);
    // Draws image centred in r (offsets truncated toward zero, negative when larger), leaving
    // out every pixel of the transparent colour.
    static void DrawTransparentBitmap(QPainter& painter, const QRect& r, const QImage& image,
                                      quint32 transparent);
    // Draws the close cross or the size grip as the glyph font would, in rect.
    static void drawGlyph(QPainter& painter, const QRect& rect, QChar glyph, const QColor& color);

Q_SIGNALS:
    void noteButton(CNoteButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_bitmap;
    int m_bitmapId = 0;
    QString m_text;
    int m_id = 0;
    bool m_bHover = false;
    bool m_bPressed = false;
    quint32 m_crTransparent = 0xFFFFFF;
};
