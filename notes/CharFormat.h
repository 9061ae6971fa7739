#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// The 60-byte font record of a note (the rich edit control's 8-bit character-format record).
// It keeps its bytes exactly as read, so a record read from a file or a peer is written back
// unchanged; the accessors read and write the fields in place.
class CharFormat
{
public:
    static constexpr int kSize = 60;
    static constexpr quint32 kBold = 0x1, kItalic = 0x2, kUnderline = 0x4, kStrikeOut = 0x8;
    static constexpr quint32 kMaskFace = 0x20000000, kMaskColor = 0x40000000,
                             kMaskSize = 0x80000000;
    static constexpr quint32 kFullMask = 0xE000000F;
    static constexpr int kFaceNameBytes = 32;

    CharFormat(); // all zero but cbSize
    static CharFormat fromBytes(const char* bytes);
    // A record as the font side writes it: every field valid (mask 0xE000000F).
    static CharFormat make(const QString& face, qint32 heightTwips, quint32 effects, quint32 color,
                           quint8 charSet = 0, quint8 pitchAndFamily = 0);
    // "MS Sans Serif" 8 points, black: the default font of a note.
    static CharFormat defaultFont();

    const char* data() const { return reinterpret_cast<const char*>(m_bytes.data()); }

    quint32 size() const { return get32(0); }
    quint32 mask() const { return get32(4); }
    quint32 effects() const { return get32(8); }
    qint32 height() const { return qint32(get32(12)); }
    qint32 offset() const { return qint32(get32(16)); }
    quint32 color() const { return get32(20); }
    quint8 charSet() const { return m_bytes[24]; }
    quint8 pitchAndFamily() const { return m_bytes[25]; }
    QByteArray faceNameBytes() const; // up to the first NUL, at most 31 bytes
    QString faceName() const;

    void setMask(quint32 v) { set32(4, v); }
    void setEffects(quint32 v) { set32(8, v); }
    void setHeight(qint32 v) { set32(12, quint32(v)); }
    void setColor(quint32 v) { set32(20, v); }
    void setCharSet(quint8 v) { m_bytes[24] = v; }
    void setPitchAndFamily(quint8 v) { m_bytes[25] = v; }
    void setFaceName(const QString& face); // zero-filled, cut to 31 bytes

    bool operator==(const CharFormat& other) const { return m_bytes == other.m_bytes; }

private:
    quint32 get32(int at) const;
    void set32(int at, quint32 v);

    std::array<std::uint8_t, kSize> m_bytes{};
};
