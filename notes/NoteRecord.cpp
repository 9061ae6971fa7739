/*
 * Builds the starting record of a new note and converts the title between its stored bytes and
 * text.
 */
#include "notes/NoteRecord.h"

#include "base/CodePage.h"

#include <QDateTime>

NoteRecord NoteRecord::newNote()
{
    NoteRecord note;
    note.windowRect = {10, 10, 300, 200};
    note.backColor = 0xFFFFFF;
    note.titleColorBegin = 0xD1B499; // COLOR_ACTIVECAPTION
    note.titleColorEnd = 0xF0F0F0;   // COLOR_BTNFACE
    note.titleFont = note.textFont = note.statusFont = CharFormat::defaultFont();
    note.noteTime = QDateTime::currentSecsSinceEpoch();
    return note;
}

QString NoteRecord::titleText() const
{
    // The title is kept as bytes and converted through CodePage in both directions.
    return CodePage::toUnicode(title);
}

void NoteRecord::setTitleText(const QString& text)
{
    title = CodePage::fromUnicode(text);
}
