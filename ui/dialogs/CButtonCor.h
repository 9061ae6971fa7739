#pragma once

#include "ui/note/CFonte.h"

#include <QPushButton>

// A sample button of the Personalize Note dialog: its caption written in a font and text
// colour on a swatch of a colour. The button only holds and draws the two values; a click is
// an ordinary click, on which the dialog runs a picker and gives the result back.
//
// Looks: normal (no frame), hot while the mouse is over it (a thin raised frame), pushed while
// the left button is held on it (a sunken frame), and pushed with the mouse outside (no
// frame). There is no disabled look. It is in the tab order; with the keyboard's focus it shows
// the hot frame (only when it came by the keyboard: a click looks as it always did), and Space
// clicks it.
//
// A button whose colour was never set (a font sample) has the palette's button face, or, where
// the font's colour could not be read on that (a dark theme and black text), the first colour of
// the palette on which it can.
class CButtonCor : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int kMaxCaption = 254; // characters of the caption drawn

    explicit CButtonCor(const QString& caption = QString(), QWidget* parent = nullptr);
    ~CButtonCor() override;

    // COLORREF 0x00BBGGRR of the swatch.
    void SetColor(quint32 colorRef);
    quint32 GetColor() const { return m_color; }
    // The colour the face is painted in now.
    QColor faceColor() const;
    // Copied through the 60-byte font record, as every note font is.
    void SetFonte(const CFonte& fonte);
    const CFonte& GetFonte() const { return m_fonte; }

    bool isHover() const { return m_bHover; }
    bool isPressedDown() const { return m_bPressed; }
    bool showsKeyboardFocus() const { return m_keyboardFocus; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void drawFrame(QPainter& painter, bool sunken) const;

    quint32 m_color;
    bool m_colorSet = false;
    bool m_keyboardFocus = false; // reached by Tab: shows the hot frame
    CFonte m_fonte;
    bool m_bHover = false;
    bool m_bPressed = false;
};
