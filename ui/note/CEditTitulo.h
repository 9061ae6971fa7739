#pragma once

#include "notes/NoteDefaults.h"

#include <QPlainTextEdit>

// The field in which the user renames a note in place. It lies hidden over the title bar; the
// frame shows it on a double click, and Enter, Tab or leaving the field makes what was typed
// the title. There is no cancel. Typing stops at 200 characters; text pasted with line breaks
// keeps them.
class CEditTitulo : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kLimit = NoteDefaults::kMaxTitleCharacters;

    explicit CEditTitulo(QWidget* parent = nullptr);

    // A hidden child of parent at (x, y), one pixel wide and high until the frame sizes it.
    bool CreateEditor(QWidget* parent, const QPoint& position, int id);
    // Shows the field over rect with text, focused and all selected.
    void beginEdit(const QRect& rect, const QString& text);
    // Makes the text the parent's title (titleCommitted) and hides the field.
    void CommitTitle();

Q_SIGNALS:
    void titleCommitted(const QString& title);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void enforceLimit(int position, int added);
    void focusNextInParent();

    bool m_enforcing = false;
};
