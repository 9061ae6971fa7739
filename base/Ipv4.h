#pragma once

#include <QHostAddress>
#include <QString>

#include <array>
#include <optional>

// Every conversion between the forms an IPv4 address takes here: four bytes (as notes and the
// contact list keep it), a 32-bit value, dotted text and a socket's QHostAddress.

// An IPv4 address as four bytes, first group first.
using Ipv4Bytes = std::array<quint8, 4>;

// The same address as a 32-bit value: the first group is the lowest byte.
inline quint32 ipv4ToDword(const Ipv4Bytes& a)
{
    return quint32(a[0]) | quint32(a[1]) << 8 | quint32(a[2]) << 16 | quint32(a[3]) << 24;
}
inline Ipv4Bytes ipv4FromDword(quint32 v)
{
    return {quint8(v), quint8(v >> 8), quint8(v >> 16), quint8(v >> 24)};
}

// Dotted-decimal text, first group first.
QString ipv4ToString(const Ipv4Bytes& a);

// A socket's IPv4 address as four bytes; all zero when it is not IPv4.
Ipv4Bytes ipv4FromHostAddress(const QHostAddress& address);
QHostAddress ipv4ToHostAddress(const Ipv4Bytes& a);

// Four decimal numbers of 0 to 255 and nothing else, as a user means an address: no missing
// group, no leading zero, no sign or space. Nothing for any other text.
std::optional<Ipv4Bytes> parseIpv4(const QString& text);

// The Send To dialog's lenient reading of a recipient, kept as it is there.
// True when the text has the shape of a dotted address: groups of at most 3 digits, at most 3
// dots, nothing else (the empty text counts).
bool IsDottedAddress(const QString& text);
// The four bytes of a dotted address, first group first, each number's low 8 bits; groups that
// the text lacks are 0. All zero when the text is not dotted.
Ipv4Bytes ParseDottedAddress(const QString& text);
