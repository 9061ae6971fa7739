#pragma once

#include "notes/NoteRecord.h"

#include <QHostAddress>

// A socket's IPv4 address as four bytes, first group first; all zero when it is not IPv4.
inline Ipv4Bytes ipv4FromHostAddress(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v = address.toIPv4Address(&ok);
    if (!ok)
        return {};
    return {quint8(v >> 24), quint8(v >> 16), quint8(v >> 8), quint8(v)};
}
