/*
 * Converts among four-byte addresses, QHostAddress and dotted text, with two text readers:
 * parseIpv4 takes only four plain decimal groups of 0 to 255, while the Dotted pair accepts looser
 * shapes.
 */
#include "base/Ipv4.h"

#include <QStringList>

QString ipv4ToString(const Ipv4Bytes& a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

Ipv4Bytes ipv4FromHostAddress(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v = address.toIPv4Address(&ok);
    if (!ok)
        return {};
    return {quint8(v >> 24), quint8(v >> 16), quint8(v >> 8), quint8(v)};
}

QHostAddress ipv4ToHostAddress(const Ipv4Bytes& a)
{
    return QHostAddress(quint32(a[0]) << 24 | quint32(a[1]) << 16 | quint32(a[2]) << 8 |
                        quint32(a[3]));
}

std::optional<Ipv4Bytes> parseIpv4(const QString& text)
{
    // The system's own parser also takes "1.2.3" (as 1.2.0.3), "010.0.0.1" (octal) and
    // "0x7f.1", none of which a user means.
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    Ipv4Bytes bytes{};
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts.at(i);
        // "0" passes but "01" is rejected; "999" passes these checks and is caught by the range
        // test below.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(u'0')))
            return std::nullopt;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        const uint byte = part.toUInt();
        if (byte > 255)
            return std::nullopt;
        bytes[size_t(i)] = quint8(byte);
    }
    return bytes;
}

// Counts digits per group and dots overall, so "1..2" and "" return true while "1234" or a fourth
// dot return false.
bool IsDottedAddress(const QString& text)
{
    int digits = 0;
    int dots = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            if (++digits > 3)
                return false;
        } else if (c == u'.') {
            digits = 0;
            if (++dots > 3)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

Ipv4Bytes ParseDottedAddress(const QString& text)
{
    Ipv4Bytes bytes{};
    if (!IsDottedAddress(text))
        return bytes;
    const QStringList groups = text.split(u'.');
    for (int i = 0; i < 4 && i < groups.size(); ++i) {
        bool ok = false;
        const uint n = groups.at(i).toUInt(&ok);
        // "1..2" splits into "1", "", "2": the empty group fails toUInt, so the result is {1, 0,
        // 0, 0}.
        if (!ok)
            break; // an empty group ends the number reading, as a scan would
        // Only the low 8 bits are kept: "300" gives 44.
        bytes[size_t(i)] = quint8(n);
    }
    return bytes;
}
