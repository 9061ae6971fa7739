#pragma once

#include "ui/note/CNoteDlg.h"
#include "ui/note/CNoteEdit.h"

#include <QAction>
#include <QMenu>
#include <QString>

// Chooses an entry of a note's context menu as the user does: the menu opens at the caret, the
// entry is picked by its text, and the menu closes before the command runs. false when the menu
// has no such entry or shows it greyed.
inline bool chooseFromNoteMenu(CNoteDlg& note, const QString& text)
{
    CNoteEdit* edit = note.editor();
    edit->showContextMenu(edit->caretMenuPosition());
    QMenu* menu = edit->contextMenu();
    if (!menu)
        return false;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->text() == text)
            chosen = action;
    }
    menu->close();
    if (!chosen || !chosen->isEnabled())
        return false;
    chosen->trigger();
    return true;
}
