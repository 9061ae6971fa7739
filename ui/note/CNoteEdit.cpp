/*
 * A rich-text editor for a note's body. It loads and saves its content as RTF through readRtf and
 * writeRtf, and keeps a 24-bit colour reference as its background, applied through the palette.
 * selectionCharFormat turns the Qt formats of the selection into one CharFormat record: OnFont
 * seeds the font dialog from it, and toggleCharFormat reads its mask to decide between on and off.
 * Ctrl+B, Ctrl+I, Ctrl+U and Shift+F10 are claimed during ShortcutOverride, so the window's
 * shortcuts never take them first. The context menu is rebuilt at each showing from the actions
 * given to setMenuActions, and drags carrying files are ignored so they pass to the parent.
 */
#include "ui/note/CNoteEdit.h"

#include "ui/PickDialogs.h"
#include "ui/note/CFonte.h"
#include "ui/note/CNoteButton.h"
#include "ui/note/CNoteDlg.h"
#include "ui/note/RtfTextDocument.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

CNoteEdit::CNoteEdit(QWidget* parent) : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    // Run here so the initial white m_crBackground is painted before any SetBackgroundColor call.
    applyBackground();
}

void CNoteEdit::SetBackgroundColor(quint32 colorRef)
{
    m_crBackground = colorRef;
    applyBackground();
}

void CNoteEdit::applyBackground()
{
    // Both Base and Window carry the colour; autoFillBackground makes the viewport paint it even
    // where no text is drawn.
    QPalette p = palette();
    p.setColor(QPalette::Base, colorFromRef(m_crBackground));
    p.setColor(QPalette::Window, colorFromRef(m_crBackground));
    setPalette(p);
    viewport()->setAutoFillBackground(true);
}

void CNoteEdit::SetDefaultFont(const CFonte& font)
{
    // The editor works in points, as the body's RTF does; the record says how many.
    QFont f = font.GetFont();
    const CharFormat cf = font.GetCharFormat();
    // The record's height is in twips, 20 to a point: 240 gives 12 pt. A zero or negative height
    // keeps the font's own size.
    if (cf.height() > 0)
        f.setPointSizeF(cf.height() / 20.0);
    document()->setDefaultFont(f);
    QPalette p = palette();
    // Runs with no foreground brush paint in this palette colour; selectionCharFormat reads it
    // back as their colour.
    p.setColor(QPalette::Text, font.color());
    setPalette(p);
}

void CNoteEdit::ReadRtf(const CMemoryStream& stream)
{
    readRtf(document(), stream.bytes());
}

CMemoryStream CNoteEdit::WriteRtf() const
{
    CMemoryStream stream = CMemoryStream::fromBytes(writeRtf(document()));
    // Leaves the stream positioned at its end, as WriteNote does for its stream.
    stream.Seek(0, CMemoryStream::End);
    return stream;
}

void CNoteEdit::OnColor()
{
    // The dialog starts from black, not from the current background; a cancelled dialog yields no
    // value and changes nothing.
    if (const std::optional<QColor> chosen = PickDialogs::getColor(QColor(Qt::black), this))
        SetBackgroundColor(colorToRef(*chosen));
}

CharFormat CNoteEdit::selectionCharFormat() const
{
    const QTextCursor cursor = textCursor();
    QList<QTextCharFormat> formats;
    // With no selection only the format at the caret counts, the one new typing would get.
    if (!cursor.hasSelection()) {
        formats << cursor.charFormat();
    } else {
        const int start = cursor.selectionStart(), end = cursor.selectionEnd();
        // Walks every block that starts before the selection's end, and keeps each fragment
        // overlapping [start, end). With a selection of 5..10, a fragment at 0 of length 5 ends
        // exactly at 5 and is left out.
        for (QTextBlock block = document()->findBlock(start);
             block.isValid() && block.position() < end; block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.position() + fragment.length() > start && fragment.position() < end)
                    formats << fragment.charFormat();
            }
        }
        // A selection that holds only paragraph breaks has no overlapping fragment, so the caret's
        // format stands in.
        if (formats.isEmpty())
            formats << cursor.charFormat();
    }
    const QFont base = document()->defaultFont();
    const QColor baseColor = palette().color(QPalette::Text);
    struct Seen
    {
        QString face;
        int twips;
        quint32 effects;
        quint32 color;
    };
    // Each format is resolved against the document's default font, so unset attributes read as the
    // default's.
    const auto describe = [&](const QTextCharFormat& f) {
        const QFont font = f.font().resolve(base);
        const QStringList families = f.fontFamilies().toStringList();
        QString face = families.isEmpty() ? base.family() : families.first();
        double points =
            f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : base.pointSizeF();
        // A pixel-sized default font has no point size, so pixels are taken at 96 per inch: 16 px
        // gives 12 pt, stored as 240 twips.
        if (points <= 0)
            points = base.pixelSize() * 0.75;
        quint32 effects = 0;
        // Only a weight of exactly 700 counts as bold here.
        if (font.weight() == QFont::Bold)
            effects |= CharFormat::kBold;
        if (font.italic())
            effects |= CharFormat::kItalic;
        if (font.underline())
            effects |= CharFormat::kUnderline;
        if (font.strikeOut())
            effects |= CharFormat::kStrikeOut;
        const QColor color =
            f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : baseColor;
        // Twips are rounded to the nearest whole: 10.5 pt gives 210.
        return Seen{face, int(std::lround(points * 20)), effects, colorToRef(color)};
    };
    const Seen first = describe(formats.first());
    // Starts with every attribute marked as shared and clears the bit of each one that differs
    // from the first format.
    quint32 mask = CharFormat::kFullMask;
    for (const QTextCharFormat& f : std::as_const(formats)) {
        const Seen s = describe(f);
        if (s.face != first.face)
            mask &= ~CharFormat::kMaskFace;
        if (s.twips != first.twips)
            mask &= ~CharFormat::kMaskSize;
        if (s.color != first.color)
            mask &= ~CharFormat::kMaskColor;
        // The XOR holds the effects present in only one of the two formats; the code treats each
        // effect flag as its own mask bit. If the first run is bold and another is not, kBold
        // leaves the mask.
        mask &= ~(s.effects ^ first.effects); // effect bits that differ leave the mask
    }
    // The values come from the first format; the mask tells which of them the whole selection
    // shares.
    CharFormat cf = CharFormat::make(first.face, first.twips, first.effects, first.color);
    cf.setMask(mask);
    return cf;
}

void CNoteEdit::OnFont()
{
    CFonte font;
    // Going through CFonte gives the dialog the LOGFONT form of the record.
    font.SetCharFormat(selectionCharFormat());
    const PickDialogs::FontChoice initial{CFonte::toQFont(font.GetLogFont()), font.color()};
    if (const auto chosen = PickDialogs::getFont(initial, this)) {
        // The choice is turned back into a CharFormat, so face, height, effects, colour and
        // charset all come from one record.
        font.SetLogFont(CFonte::fromQFont(chosen->font), colorToRef(chosen->color));
        const CharFormat cf = font.GetCharFormat();
        QTextCharFormat format;
        format.setFontFamilies(QStringList{cf.faceName()});
        if (cf.height() > 0)
            format.setFontPointSize(cf.height() / 20.0);
        // Bold is a weight of exactly 700; 600 or 800 is not.
        format.setFontWeight(cf.effects() & CharFormat::kBold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(cf.effects() & CharFormat::kItalic);
        format.setFontUnderline(cf.effects() & CharFormat::kUnderline);
        format.setFontStrikeOut(cf.effects() & CharFormat::kStrikeOut);
        format.setForeground(colorFromRef(cf.color()));
        // The charset goes in a custom property, which fromCharFormat reads back (clamped to
        // 0..255) when the text is written as RTF.
        format.setProperty(RtfTextDocument::kCharsetProperty, int(cf.charSet()));
        // Applies to the selection, or to the caret's typing format when nothing is selected.
        mergeCurrentCharFormat(format);
    }
    // Focus comes back to the text after the dialog closes.
    setFocus(Qt::OtherFocusReason);
}

void CNoteEdit::dragEnterEvent(QDragEnterEvent* event)
{
    // Files dropped on the text become attachments: the note window takes them. Text still
    // drags within the editor.
    if (!CNoteDlg::droppedFiles(event->mimeData()).isEmpty()) {
        // An ignored drag enter propagates to the parent widget, and the editor accepts no drop of
        // this drag.
        event->ignore();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void CNoteEdit::dropEvent(QDropEvent* event)
{
    // The same test again, so a drop carrying files never inserts text or links into the body.
    if (!CNoteDlg::droppedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    QTextEdit::dropEvent(event);
}

void CNoteEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard (the Menu key) the menu opens at the caret.
    const QPoint pos =
        event->reason() == QContextMenuEvent::Keyboard ? caretMenuPosition() : event->pos();
    showContextMenu(pos);
    event->accept();
}

QPoint CNoteEdit::caretMenuPosition() const
{
    // Just below the caret, kept inside the visible text when the caret is scrolled away.
    const QRect visible = viewport()->rect();
    const QPoint below = cursorRect().bottomLeft();
    // The std::max calls keep clamp's upper bound no lower than its lower bound when the viewport
    // is empty and right lies left of left.
    return QPoint(std::clamp(below.x(), visible.left(), std::max(visible.left(), visible.right())),
                  std::clamp(below.y(), visible.top(), std::max(visible.top(), visible.bottom())));
}

void CNoteEdit::toggleCharFormat(quint32 effect)
{
    // As a rich-text control does: on when any of the selection lacks it, else off.
    const CharFormat current = selectionCharFormat();
    // Off only when the whole selection shares the effect (mask bit set) and has it. For a
    // half-bold selection the mask lacks kBold, so the whole selection becomes bold.
    const bool on = !((current.mask() & effect) && (current.effects() & effect));
    QTextCharFormat format;
    // Only bold and italic are tested; any other value sets underline.
    if (effect == CharFormat::kBold)
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    else if (effect == CharFormat::kItalic)
        format.setFontItalic(on);
    else
        format.setFontUnderline(on);
    mergeCurrentCharFormat(format);
}

void CNoteEdit::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped so keys on the keypad match like their main-keyboard
    // counterparts.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        const int key = event->key();
        const quint32 effect = key == Qt::Key_B   ? CharFormat::kBold
                               : key == Qt::Key_I ? CharFormat::kItalic
                               : key == Qt::Key_U ? CharFormat::kUnderline
                                                  : 0;
        if (effect) {
            toggleCharFormat(effect);
            event->accept();
            return;
        }
    }
    // Shift+F10, and the Menu key where the window system does not turn it into a context
    // menu event itself.
    const bool menuKey = mods == Qt::NoModifier && event->key() == Qt::Key_Menu;
    if ((mods == Qt::ShiftModifier && event->key() == Qt::Key_F10) || menuKey) {
        // While the menu is already showing, another press opens no second one.
        if (!m_menu || !m_menu->isVisible())
            showContextMenu(caretMenuPosition());
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool CNoteEdit::event(QEvent* event)
{
    // The keys of the text's format are this editor's, before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Accepting the override makes Qt deliver the key as a key press to this editor instead of
        // firing a window shortcut; the Menu key is not claimed here.
        if ((mods == Qt::ControlModifier &&
             (key->key() == Qt::Key_B || key->key() == Qt::Key_I || key->key() == Qt::Key_U)) ||
            (mods == Qt::ShiftModifier && key->key() == Qt::Key_F10)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void CNoteEdit::showContextMenu(const QPoint& pos)
{
    // A previous menu is deleted later rather than at once; the QPointer is already null if
    // WA_DeleteOnClose removed it.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(this);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu->setTitle(tr("&Arquivo"));
    // Actions are added by pointer and not owned, so their enabled state is the owner's.
    for (QAction* action : m_menuActions) {
        if (action)
            m_menu->addAction(action);
        else
            m_menu->addSeparator();
    }
    // pos is taken in viewport coordinates; popup returns at once, without waiting for a choice.
    m_menu->popup(viewport()->mapToGlobal(pos));
}
