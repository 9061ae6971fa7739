#pragma once

#include "notes/CMemoryStream.h"
#include "notes/CharFormat.h"

#include <QMenu>
#include <QPointer>
#include <QTextEdit>

class CFonte;

// The rich-text editor that fills a note's body. Its content goes in and out as RTF through a
// memory stream; it keeps its own background colour and shows the note's context menu, made of
// the actions its note window gives it.
class CNoteEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit CNoteEdit(QWidget* parent = nullptr);

    void SetBackgroundColor(quint32 colorRef);
    quint32 backgroundColor() const { return m_crBackground; }
    // The font and colour of text that has no format of its own.
    void SetDefaultFont(const CFonte& font);

    // Replaces the whole content by the RTF of the stream, read from its start.
    void ReadRtf(const CMemoryStream& stream);
    // The whole content as RTF, the stream's position at its end.
    CMemoryStream WriteRtf() const;

    // The colour dialog from black; the editor takes the colour chosen.
    void OnColor();
    // The font dialog for the selection; what is chosen applies to the selection.
    void OnFont();

    // The format the selection has in common, as a font record: attributes that differ
    // within the selection are left out of the mask (a mixed face gives no face).
    CharFormat selectionCharFormat() const;

    // The entries of the context menu, in order; a null entry is a separator. The actions
    // stay their owner's: a command greyed there is greyed in the menu.
    void setMenuActions(const QList<QAction*>& actions) { m_menuActions = actions; }

    // The context menu open now, for tests; null when none is.
    QMenu* contextMenu() const { return m_menu; }
    // Shows the context menu at a point of the editor.
    void showContextMenu(const QPoint& pos);
    // Where the menu opens from the keyboard: at the caret, in viewport coordinates.
    QPoint caretMenuPosition() const;
    // Ctrl+B, Ctrl+I, Ctrl+U: bold, italic or underline on or off for the selection.
    void toggleCharFormat(quint32 effect);

    quint32 m_crBackground = 0xFFFFFF;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applyBackground();

    QPointer<QMenu> m_menu;
    QList<QAction*> m_menuActions;
};
