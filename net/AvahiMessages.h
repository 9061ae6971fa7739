#pragma once

#include <QHostAddress>
#include <QString>
#include <QVariantList>

#include <optional>
#include <tuple>

// The arguments of the Avahi daemon's D-Bus messages that discovery reads and writes, as plain
// values: kept apart from the bus so that they are checked without a daemon. A message whose
// arguments do not have the documented types is refused (nothing), never half read.
namespace AvahiMessages {

// ServiceBrowser.ItemNew and ItemRemove: (i interface, i protocol, s name, s type, s domain,
// u flags).
struct Item
{
    int interfaceIndex = -1;
    int protocol = -1;
    QString name;
    QString type;
    QString domain;
    quint32 flags = 0;

    using Key = std::tuple<int, int, QString, QString, QString>;
    Key key() const { return {interfaceIndex, protocol, name, type, domain}; }
    // Announced by this computer (AVAHI_LOOKUP_RESULT_LOCAL).
    bool isLocal() const { return flags & 8; }
    // Announced by this very program (AVAHI_LOOKUP_RESULT_OUR_OWN).
    bool isOurOwn() const { return flags & 16; }
};
std::optional<Item> parseItem(const QVariantList& arguments);

// ServiceResolver.Found: (i interface, i protocol, s name, s type, s domain, s host,
// i aprotocol, s address, q port, aay txt, u flags).
struct Resolved
{
    Item item;
    QString host;
    QHostAddress address;
    quint16 port = 0;
};
std::optional<Resolved> parseFound(const QVariantList& arguments);

// EntryGroup.AddService: (i interface, i protocol, u flags, s name, s type, s domain, s host,
// q port, aay txt) with the TXT record "v=1" and the daemon's own domain and host.
QVariantList addServiceArguments(int interfaceIndex, int protocol, const QString& name,
                                 const QString& type, quint16 port);

// A DNS-SD instance name made of a host name: at most 63 bytes of UTF-8, never empty.
QString instanceName(const QString& hostName);

} // namespace AvahiMessages
