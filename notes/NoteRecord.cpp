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

QString ipv4ToString(const Ipv4Bytes& a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}
