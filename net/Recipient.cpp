/*
 * Splits a recipient's text into a host and an optional port, and builds that text back, leaving
 * the port out when it is zero or the usual one.
 */
#include "net/Recipient.h"

#include <algorithm>

Recipient Recipient::parse(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    // Takes at most five characters after the last colon, with a host before it: "pc:8080" gives
    // host "pc" and port 8080, while ":80" stays a host alone.
    if (colon > 0 && colon + 1 < text.size() && text.size() - colon - 1 <= 5) {
        const QStringView digits = QStringView(text).mid(colon + 1);
        const bool allDigits = std::all_of(digits.begin(), digits.end(),
                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
        const uint port = digits.toUInt();
        // One colon only: anything else is not a host and port (nor an IPv4 host).
        if (allDigits && port >= 1 && port <= 65535 && text.indexOf(u':') == colon)
            return {text.left(colon), quint16(port)};
    }
    return {text, std::nullopt};
}

QString Recipient::text(const QString& host, quint16 port, quint16 usualPort)
{
    if (port == usualPort || port == 0)
        return host;
    return host + u':' + QString::number(port);
}
