#include "notes/NoteRecord.h"

#include "notes/CodePage.h"

QString NoteRecord::titleText() const
{
    return CodePage::toUnicode(title);
}

void NoteRecord::setTitleText(const QString& text)
{
    title = CodePage::fromUnicode(text);
}
