/*
 * Turns the argument lists of Avahi's D-Bus messages into plain structs and back. parseItem and
 * parseFound first check the count and then the exact runtime type of each argument through
 * hasTypes, and only then read the values. Either parser can still refuse a well-typed list on a
 * value check. addServiceArguments builds a list in the order AddService takes, and instanceName
 * trims a host name to one DNS-SD label.
 */
#include "net/AvahiMessages.h"

#include <QByteArrayList>

namespace AvahiMessages {

namespace {

bool hasType(const QVariant& value, QMetaType::Type type)
{
    // The metatype id must match exactly, with no conversion: an Int where a UInt is expected
    // fails.
    return value.metaType().id() == type;
}

bool hasTypes(const QVariantList& arguments, std::initializer_list<QMetaType::Type> types)
{
    // Only the first types.size() arguments are checked, in order. That is why both parsers also
    // test the total count, and why parseFound can skip argument 9 and check argument 10 on its
    // own.
    if (arguments.size() < qsizetype(types.size()))
        return false;
    qsizetype i = 0;
    for (QMetaType::Type type : types) {
        if (!hasType(arguments.at(i++), type))
            return false;
    }
    return true;
}

} // namespace

std::optional<Item> parseItem(const QVariantList& arguments)
{
    if (arguments.size() != 6 ||
        !hasTypes(arguments, {QMetaType::Int, QMetaType::Int, QMetaType::QString,
                              QMetaType::QString, QMetaType::QString, QMetaType::UInt}))
        return std::nullopt;
    Item item;
    item.interfaceIndex = arguments.at(0).toInt();
    item.protocol = arguments.at(1).toInt();
    item.name = arguments.at(2).toString();
    item.type = arguments.at(3).toString();
    item.domain = arguments.at(4).toString();
    item.flags = arguments.at(5).toUInt();
    // A nameless item is refused even when every type is right.
    if (item.name.isEmpty())
        return std::nullopt;
    return item;
}

std::optional<Resolved> parseFound(const QVariantList& arguments)
{
    // The TXT record (argument 9) is not read: every version of the service is reached alike.
    if (arguments.size() != 11 ||
        !hasTypes(arguments, {QMetaType::Int, QMetaType::Int, QMetaType::QString,
                              QMetaType::QString, QMetaType::QString, QMetaType::QString,
                              QMetaType::Int, QMetaType::QString, QMetaType::UShort}) ||
        !hasType(arguments.at(10), QMetaType::UInt))
        return std::nullopt;
    Resolved resolved;
    resolved.item.interfaceIndex = arguments.at(0).toInt();
    resolved.item.protocol = arguments.at(1).toInt();
    resolved.item.name = arguments.at(2).toString();
    resolved.item.type = arguments.at(3).toString();
    resolved.item.domain = arguments.at(4).toString();
    resolved.host = arguments.at(5).toString();
    resolved.item.flags = arguments.at(10).toUInt();
    resolved.port = quint16(arguments.at(8).toUInt());
    // setAddress fails on text that is not a literal IP address, such as a host name, so that
    // result is refused as a whole.
    if (!resolved.address.setAddress(arguments.at(7).toString()) || resolved.item.name.isEmpty())
        return std::nullopt;
    return resolved;
}

QVariantList addServiceArguments(int interfaceIndex, int protocol, const QString& name,
                                 const QString& type, quint16 port)
{
    // QVariant::fromValue keeps the port as quint16 and the TXT record as a byte-array list
    // instead of letting them become other variant types. The third element is the flags as an
    // unsigned zero.
    return {interfaceIndex,
            protocol,
            0u,
            name,
            type,
            QString(),
            QString(),
            QVariant::fromValue(port),
            QVariant::fromValue(QByteArrayList{QByteArrayLiteral("v=1")})};
}

QString instanceName(const QString& hostName)
{
    // A host name is one label or a dotted name; DNS-SD labels hold 63 bytes.
    QString name = hostName.section(u'.', 0, 0);
    // section returns the text before the first dot, so "pc.lan" gives "pc". A name that starts
    // with a dot, such as ".lan", has an empty first label, so the whole host name is used.
    if (name.isEmpty())
        name = hostName;
    // Removes one UTF-16 unit at a time until the UTF-8 form fits. For example, 70 ASCII letters
    // are cut down to 63.
    while (name.toUtf8().size() > 63)
        name.chop(1);
    // An empty host name gets the fixed fallback name, which keeps the result non-empty.
    return name.isEmpty() ? QStringLiteral("quillpost") : name;
}

} // namespace AvahiMessages
