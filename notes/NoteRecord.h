#pragma once

#include "base/Ipv4.h"
#include "notes/CMemoryStream.h"
#include "notes/CharFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

struct NoteRect
{
    qint32 left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const NoteRect&) const = default;
};

// Everything a note file or a wire payload holds, as a value. Windows export one and are
// filled from one; the codec turns it into bytes and back.
struct NoteRecord
{
    NoteRect windowRect;
    quint32 backColor = 0xFFFFFF; // COLORREF 0x00BBGGRR
    quint32 titleColorBegin = 0;  // left end of the title gradient
    quint32 titleColorEnd = 0;    // right end
    qint64 noteTime = 0;          // seconds since 1970 UTC
    CharFormat titleFont = CharFormat::defaultFont();
    CharFormat textFont = CharFormat::defaultFont();
    CharFormat statusFont = CharFormat::defaultFont();
    Ipv4Bytes senderAddress{}; // all zero for a note made here
    bool topMost = false;
    QByteArray title;                 // Windows-1252 bytes, no terminator
    QByteArray body;                  // RTF bytes
    QList<CMemoryStream> attachments; // each named by its file name

    // A note as a new one is before the user's settings apply: a white note of 290 x 190 at
    // (10, 10) with the system's caption colours and the default fonts, dated now.
    static NoteRecord newNote();

    QString titleText() const;
    void setTitleText(const QString& text);
};
