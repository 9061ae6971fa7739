/*
 * Parses the values of --port and --bind into Results whose error names the bad text, and writes
 * lines flushed at once.
 */
#include "app/CliOutput.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace Cli {

void say(FILE* to, const QString& line)
{
    QTextStream out(to);
    out << line << '\n';
    out.flush();
}

Result<quint16> parsePort(const QString& text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // "8080" gives 8080; "0", "70000" or "abc" give an error.
    if (!ok || port == 0 || port > 65535)
        return Error{u"Porta inválida: %1"_s.arg(text)};
    return quint16(port);
}

Result<QHostAddress> parseIpv4(const QString& text)
{
    const QHostAddress address(text);
    // A hostname or an IPv6 literal fails this check.
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return Error{u"Endereço IPv4 inválido: %1"_s.arg(text)};
    return address;
}

} // namespace Cli
