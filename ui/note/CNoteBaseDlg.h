#pragma once

#include "ui/note/CFonte.h"
#include "ui/note/CNoteButton.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class CEditTitulo;
class NoteTextArea;
class QKeyEvent;

// A rectangle as the frame's layout arithmetic uses it: right and bottom are exclusive.
struct FrameRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(const QPoint& p) const
    {
        return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
    }
    QRect toRect() const { return QRect(left, top, width(), height()); }
    bool operator==(const FrameRect&) const = default;
};

// The window that looks like a sticky note: borderless, a one-pixel outline, a gradient title
// bar carrying the title with a pin button on the left and a close button on the right, a
// status line with a size grip, and a body the note window fills. It moves and sizes itself
// with the mouse, edits its title in place, has a few keyboard shortcuts, and keeps the
// appearance defaults of new notes in the settings.
class CNoteBaseDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = 21;  // H
    static constexpr int kTitleSeparatorY = 22; // the line under the title bar
    static constexpr int kMinWidth = 50;        // smallest size the mouse can make
    static constexpr int kMinHeight = kTitleBarHeight + 20;
    static constexpr int kMaxTitlePaint = 253; // characters of the title painted
    enum ControlId
    {
        IdClose = 1500,
        IdPin = 1501,
        IdTitleEdit = 1502,
        IdAttach = 1503,
    };
    // Bitmaps of the pin button.
    static constexpr int kPinOff = 236, kPinOn = 237, kPaperClip = 138;
    enum class Change
    {
        Geometry, // moved or sized by the user
        Title,
        TopMost,
    };

    explicit CNoteBaseDlg(QWidget* parent = nullptr);
    ~CNoteBaseDlg() override;

    // Creates the children and applies the defaults of new notes; the window stays hidden.
    virtual bool CreateFrame(QWidget* parent);
    virtual void SetBackgroundColor(quint32 colorRef);
    quint32 GetBackgroundColor() const { return m_crBackground; }

    void LoadDefaults();
    void SaveDefaults() const;
    // Copies font into the title (1), text (2) and status (4) fonts named by the mask.
    void ApplyFont(int nWhich, const CFonte& font);

    QString GetTitle() const { return m_title; }
    void SetTitle(const QString& title);
    void setTitleSuffix(const QString& suffix);
    QString titleSuffix() const { return m_strTitleSuffix; }
    // The line painted in the title bar: title and suffix on one line.
    QString titleLine() const;

    // The zone of a client point: 0 none, 1 left, 2 right, 3 top, 4 top-left, 5 top-right,
    // 6 bottom, 7 bottom-left, 8 bottom-right.
    int HitTestEdge(const QPoint& p) const;
    static Qt::CursorShape cursorForZone(int zone);

    void ToggleTopMost();
    bool isTopMost() const { return m_topMost; }
    void setTopMost(bool on);

    FrameRect titleBarRect() const { return m_rcTitleBar; }
    FrameRect statusRect() const { return m_rcStatus; }
    FrameRect titleTextRect() const { return m_rcTitleText; }
    int border() const { return m_nBorder; }
    QSize sizeGrip() const { return m_sizeGrip; }
    CNoteButton* closeButton() const { return m_btnClose; }
    CNoteButton* pinButton() const { return m_btnPin; }
    CNoteButton* attachButton() const { return m_btnAttach; }
    CEditTitulo* titleEditor() const { return m_editTitle; }
    // Where the title and the status line are drawn, as assistive technology finds them.
    NoteTextArea* titleArea() const { return m_titleArea; }
    NoteTextArea* statusArea() const { return m_statusArea; }
    bool titleEditorOpen() const;

    CFonte m_fontTitle;
    CFonte m_fontText;
    CFonte m_fontStatus;
    quint32 m_crTitleBegin;
    quint32 m_crTitleEnd;
    bool m_bCloseAtSend = false;

protected:
    // The user changed the frame; nothing happens in the frame itself.
    virtual void onUserChange(Change change);
    // Called last when painting, for what a subclass draws on the frame (the note's date).
    virtual void OnDrawExtra(QPainter& painter);
    // A completed click of one of the caption buttons.
    virtual void onNoteButton(CNoteButton* button);
    // The close button or Ctrl+F4: the user discards the note.
    virtual void requestClose();
    // Keys of the note and its children before they reach them; true when consumed.
    virtual bool preTranslateKey(QKeyEvent* event);
    // Lets the frame see the keys of a child before the child does.
    void watchKeys(QWidget* child);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual void layoutFrame(int cx, int cy);
    void layoutIfResized();
    void beginTitleEdit();
    // What a screen reader reads in the status line.
    void describeStatus(const QString& text);

    FrameRect m_rcTitleBar;
    FrameRect m_rcStatus;
    FrameRect m_rcTitleText;
    int m_nBorder = 1;
    QString m_strTitleSuffix;
    int m_nSizeMargin;

private:
    void CreateButtons();
    void describeTitle();
    // The title and status areas over what the frame paints there.
    void placeTextAreas();
    // The status line's rectangle and the attachments button in it.
    void placeStatusLine(int cx, int cy);
    void titleCommitted(const QString& title);
    bool resizeByKey(int key);
    // The pointer moved far enough while pressed: the move or size begins.
    void startMouseAction(const QPointF& globalPos);
    // Offers the drag under way to the window system; false when it declines and the frame
    // goes on by hand.
    bool handDragToSystem();
    // The window's geometry after dragging zone (0: the whole note) by d from start.
    static QRect draggedGeometry(int zone, const QRect& start, const QPoint& d);

    QPointer<CNoteButton> m_btnClose;
    QPointer<CNoteButton> m_btnPin;
    QPointer<CNoteButton> m_btnAttach;
    CEditTitulo* m_editTitle = nullptr;
    NoteTextArea* m_titleArea = nullptr;
    NoteTextArea* m_statusArea = nullptr;
    QString m_title;
    quint32 m_crBackground = 0xFFFFFF;
    QSize m_sizeGrip;
    QSize m_laidOutSize;
    bool m_topMost = false;
    bool m_created = false;
    // A move or resize the user started: the geometry changes that follow are the user's.
    bool m_userGeometry = false;
    // A left press on the frame's own surface, not yet a move or size: its zone (-1: none),
    // where it was pressed and the window's geometry then.
    int m_pressZone = -1;
    QPointF m_pressStart;
    QRect m_pressGeometry;
    // Moving or sizing by hand where the window system does not do it.
    int m_dragZone = -1;
    QPointF m_dragStart;
    QRect m_dragGeometry;
    QPointF m_dragLast; // where the pointer was at the last event of the drag
    bool m_offerDragToSystem = false;
};
