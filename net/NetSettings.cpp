/*
 * Builds the network settings from the stored settings and a process-wide command-line override.
 * load starts from the header's defaults and checks the port and listening address: a present but
 * unusable value leaves an error text instead of letting the default stand silently. It then lets
 * any values saved by setCommandLine replace those two under a mutex, and finally reads the
 * time-outs and limits. setCommandLine must run before load for its values to count.
 */
#include "net/NetSettings.h"

#include "base/Ipv4.h"
#include "notes/NoteLayout.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QMutex>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(NetSettings)
};

} // namespace

namespace {

// Keeps value as it is when the setting is missing, unreadable or outside min..max inclusive: a
// stored 5 for a time-out with min 10 leaves the default.
template <typename T>
void readDword(const platform::Settings& settings, const QString& name, quint32 min, quint32 max,
               T& value)
{
    const std::optional<quint32> stored = settings.dword(name);
    if (stored && *stored >= min && *stored <= max)
        value = T(*stored);
}

// Shared by every load on any thread, hence the lock; both fields stay empty until setCommandLine
// runs.
struct CommandLine
{
    QMutex lock;
    std::optional<quint16> port;
    std::optional<QHostAddress> address;
};

CommandLine& commandLine()
{
    static CommandLine line;
    return line;
}

} // namespace

void NetSettings::setCommandLine(std::optional<quint16> port, std::optional<QHostAddress> address)
{
    CommandLine& line = commandLine();
    const QMutexLocker locker(&line.lock);
    line.port = port;
    line.address = std::move(address);
}

NetSettings NetSettings::load()
{
    NetSettings s;
    const platform::Settings settings;
    // Only a present "Porta" can fail: a missing one keeps kDefaultPort with no error, while 0 or
    // 70000 gives portError quoting the stored text.
    if (settings.contains(u"Porta"_s)) {
        const std::optional<quint32> port = settings.dword(u"Porta"_s);
        if (port && *port >= 1 && *port <= 65535)
            s.port = quint16(*port);
        else
            s.portError = Text::tr("Valor inválido em \"Porta\": \"%1\" (esperado um número de 1 a "
                                   "65535)")
                              .arg(settings.string(u"Porta"_s).value_or(QString()));
    }
    const QString address = settings.string(u"EnderecoEscuta"_s).value_or(QString()).trimmed();
    if (!address.isEmpty()) {
        if (const std::optional<Ipv4Bytes> parsed = parseIpv4(address))
            s.listenAddress = ipv4ToHostAddress(*parsed);
        else
            s.listenAddressError =
                Text::tr("Valor inválido em \"EnderecoEscuta\": \"%1\" (esperado um "
                         "endereço IPv4, ou vazio para todos)")
                    .arg(address);
    }
    {
        CommandLine& line = commandLine();
        const QMutexLocker locker(&line.lock);
        // A command-line port wins and clears portError, so a bad "Porta" does not stop a run that
        // gives its own port.
        if (line.port) {
            s.port = *line.port;
            s.portError.clear();
        }
        // The address also binds the sends; nothing else here sets sendAddress.
        if (line.address) {
            s.listenAddress = *line.address;
            s.sendAddress = *line.address;
            s.listenAddressError.clear();
        }
    }
    // Time-outs between 10 ms and 10 minutes; anything else is a typing slip.
    readDword(settings, u"TempoLimiteConexao"_s, 10, 600000, s.connectTimeoutMs);
    readDword(settings, u"TempoLimiteLeitura"_s, 10, 600000, s.readTimeoutMs);
    readDword(settings, u"TempoEsperaNome"_s, 10, 600000, s.nameWaitMs);
    readDword(settings, u"TempoEsperaConfirmacao"_s, 10, 600000, s.confirmTimeoutMs);
    readDword(settings, u"TempoEsperaTamanho"_s, 10, 600000, s.lengthWaitMs);
    // A note must hold at least its header, and its length fits the wire's 32 bits.
    readDword(settings, u"TamanhoMaximoNota"_s, NoteLayout::kHeaderSize, 0xFFFFFFFF,
              s.maxPayloadBytes);
    readDword(settings, u"MaximoConexoes"_s, 1, 4096, s.maxConnections);
    readDword(settings, u"MaximoConexoesPorEndereco"_s, 1, 4096, s.maxConnectionsPerAddress);
    readDword(settings, u"TaxaMinimaNota"_s, 1, 0x7FFFFFFF, s.minPayloadRate);
    readDword(settings, u"MemoriaMaximaRecepcao"_s, NoteLayout::kHeaderSize, 0xFFFFFFFF,
              s.maxReceiveMemory);
    return s;
}
