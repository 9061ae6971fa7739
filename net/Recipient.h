#pragma once

#include <QString>

#include <optional>

// A recipient as the user or discovery names it: a host name or dotted address, optionally
// followed by ":PORT" for a receiver that does not listen on the usual port (a computer found
// on the network says where it listens).
struct Recipient
{
    QString host;
    std::optional<quint16> port; // none: the port of the settings

    // "HOST:PORT" when PORT is 1 to 65535 and HOST is not empty; anything else is a host alone.
    static Recipient parse(const QString& text);
    // The text for a host and port; the host alone when the port is the one sends use anyway.
    static QString text(const QString& host, quint16 port, quint16 usualPort);
};
