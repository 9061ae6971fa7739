#pragma once

#include "ui/note/CFonte.h"

#include <QPushButton>

// A sample button of the Personalize Note dialog: its caption written in a font and text
// colour on a swatch of a colour. The button only holds and draws the two values; a click is
// an ordinary click, on which the dialog runs a picker and gives the result back.
//
// Looks: normal (no frame), hot while the mouse is over it (a thin raised frame), pushed while
// the left button is held on it (a sunken frame), and pushed with the mouse outside (no
// frame). There is no focus rectangle and no disabled look.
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
    // Copied through the 60-byte font record, as every note font is.
    void SetFonte(const CFonte& fonte);
    const CFonte& GetFonte() const { return m_fonte; }

    bool isHover() const { return m_bHover; }
    bool isPressedDown() const { return m_bPressed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void drawFrame(QPainter& painter, bool sunken) const;

    quint32 m_color;
    CFonte m_fonte;
    bool m_bHover = false;
    bool m_bPressed = false;
};
