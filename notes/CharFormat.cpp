/*
 * Wraps the raw 60-byte font record and reads and writes its little-endian fields in place by byte
 * offset. Bytes it does not interpret keep the values they were read or built with.
 */
#include "notes/CharFormat.h"

#include "base/CodePage.h"

#include <QtEndian>

#include <cstring>

CharFormat::CharFormat()
{
    set32(0, kSize);
}

CharFormat CharFormat::fromBytes(const char* bytes)
{
    CharFormat cf;
    std::memcpy(cf.m_bytes.data(), bytes, kSize);
    return cf;
}

CharFormat CharFormat::make(const QString& face, qint32 heightTwips, quint32 effects, quint32 color,
                            quint8 charSet, quint8 pitchAndFamily)
{
    CharFormat cf;
    cf.setMask(kFullMask);
    // Only the four effect bits that the mask's low nibble marks as valid are kept.
    cf.setEffects(effects & 0xF);
    cf.setHeight(heightTwips);
    cf.setColor(color);
    cf.setCharSet(charSet);
    cf.setPitchAndFamily(pitchAndFamily);
    cf.setFaceName(face);
    return cf;
}

CharFormat CharFormat::defaultFont()
{
    return make(QStringLiteral("MS Sans Serif"), 160, 0, 0);
}

quint32 CharFormat::get32(int at) const
{
    return qFromLittleEndian<quint32>(m_bytes.data() + at);
}

void CharFormat::set32(int at, quint32 v)
{
    qToLittleEndian<quint32>(v, m_bytes.data() + at);
}

QByteArray CharFormat::faceNameBytes() const
{
    const char* face = reinterpret_cast<const char*>(m_bytes.data()) + 26;
    // At most 31 bytes are scanned, so a face with no NUL in its 32 bytes is cut at 31 instead of
    // being read past the field.
    return QByteArray(face, qsizetype(strnlen(face, kFaceNameBytes - 1)));
}

QString CharFormat::faceName() const
{
    return CodePage::toUnicode(faceNameBytes());
}

void CharFormat::setFaceName(const QString& face)
{
    const QByteArray bytes = CodePage::fromUnicode(face).left(kFaceNameBytes - 1);
    // The whole 32-byte field is zeroed first, so a shorter name leaves none of the previous one
    // behind.
    std::memset(m_bytes.data() + 26, 0, kFaceNameBytes);
    std::memcpy(m_bytes.data() + 26, bytes.constData(), size_t(bytes.size()));
}
