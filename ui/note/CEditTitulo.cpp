/*
 * Renames a note in place through a plain-text field that stays hidden until beginEdit places it
 * over a rectangle, fills it, selects everything and focuses it. Enter, Tab, Backtab or losing
 * focus go through CommitTitle, which hides the field and emits titleCommitted with the text; keys
 * then move focus on to the next widget inside the parent. A contentsChange hook trims text typed
 * or pasted beyond kLimit, while m_enforcing lets programmatic text through whole.
 */
#include "ui/note/CEditTitulo.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

CEditTitulo::CEditTitulo(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(false);
    document()->setDocumentMargin(1);
    hide();
    // Only insertions are checked, so a deletion never triggers trimming; the removed count is
    // ignored.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { enforceLimit(position, added); });
}

bool CEditTitulo::CreateEditor(QWidget* parent, const QPoint& position, int id)
{
    // Moves the field under the given parent; the object name carries the id and the call cannot
    // fail.
    setParent(parent);
    setObjectName(QStringLiteral("title%1").arg(id));
    setGeometry(QRect(position, QSize(1, 1)));
    hide();
    return true;
}

void CEditTitulo::beginEdit(const QRect& rect, const QString& text)
{
    setGeometry(rect);
    // Set programmatically, a longer title read from a file stays whole; only typing is
    // limited.
    m_enforcing = true;
    setPlainText(text);
    m_enforcing = false;
    show();
    raise();
    setFocus(Qt::MouseFocusReason);
    selectAll();
    ensureCursorVisible();
}

void CEditTitulo::CommitTitle()
{
    // Hiding the focused field takes its focus away, which commits again with the same text.
    const QString title = toPlainText();
    hide();
    Q_EMIT titleCommitted(title);
}

void CEditTitulo::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        CommitTitle();
        focusNextInParent();
        event->accept();
        return;
    case Qt::Key_Escape:
        // No cancel: the field stays open and keeps what was typed.
        event->accept();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

void CEditTitulo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (isVisible())
        CommitTitle();
}

void CEditTitulo::focusNextInParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Walks the focus chain until it wraps back to the field, taking the first widget inside the
    // parent that is shown, enabled and takes Tab focus; with none, focus is left where it is.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (parent->isAncestorOf(w) && w->isVisibleTo(parent) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CEditTitulo::enforceLimit(int position, int added)
{
    if (m_enforcing || added <= 0)
        return;
    // characterCount() counts the closing paragraph separator too.
    const int excess = document()->characterCount() - 1 - kLimit;
    if (excess <= 0)
        return;
    m_enforcing = true;
    QTextCursor cursor(document());
    // Only the newly added characters are cut, from their end, never text that was already there.
    // With 198 characters and 5 pasted at position 10: characterCount 204, excess 3, end 15, so
    // positions 12 to 15 go and 2 of the pasted characters stay.
    const int end = position + added;
    cursor.setPosition(end - std::min(excess, added));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_enforcing = false;
}
