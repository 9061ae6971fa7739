#pragma once

#include <QHostAddress>
#include <QtGlobal>

#include <optional>

// The note transfer's port, listening address, time-outs and limits, read from the settings
// with defaults that suit a LAN. Times are in milliseconds.
struct NetSettings
{
    static constexpr quint16 kDefaultPort = 32661;

    quint16 port = kDefaultPort;                        // "Porta"
    QHostAddress listenAddress = QHostAddress::AnyIPv4; // "EnderecoEscuta", empty: every address
    int connectTimeoutMs = 5000;                        // "TempoLimiteConexao"
    // The longest silence, how long a connection may take to reach the key acknowledgement,
    // and the window in which a payload's rate is measured.
    int readTimeoutMs = 10000; // "TempoLimiteLeitura"
    int nameWaitMs = 1000;     // "TempoEsperaNome"
    // How long a sender waits for the receiver's close once the receiver's system holds every
    // byte of the note: the receiver closes only once the note is on its disk, which on a slow
    // computer or a busy disk takes longer than any silence between bytes.
    int confirmTimeoutMs = 60000; // "TempoEsperaConfirmacao"
    // How long a sender may take, after the key acknowledgement, to send the length: a sender
    // may encrypt the whole note before it sends it, which takes a while for a large note on a
    // slow computer.
    int lengthWaitMs = 120000; // "TempoEsperaTamanho"
    // Notes are written to the disk as they arrive, so memory does not bound their size; the
    // free space of the notes folder does (checked for each note). 2 GiB lets a large file go
    // with a note while keeping a single note from filling a disk by mistake.
    quint32 maxPayloadBytes = 0x80000000u; // "TamanhoMaximoNota"
    int maxConnections = 64;               // "MaximoConexoes"
    // Well below the total, so that one computer cannot take every connection.
    int maxConnectionsPerAddress = 8; // "MaximoConexoesPorEndereco"
    // The slowest rate, in bytes per second, at which a payload may arrive: in any
    // "TempoLimiteLeitura" after it began, at least this rate's worth of bytes (or the rest of
    // the note) must arrive.
    quint32 minPayloadRate = 16 * 1024; // "TaxaMinimaNota"
    // What all notes on their way in may hold in memory together, in bytes.
    qint64 maxReceiveMemory = qint64(512) * 1024 * 1024; // "MemoriaMaximaRecepcao"

    // Set when "Porta" or "EnderecoEscuta" is present but unusable: rather than listen or send
    // somewhere the user did not mean, the program refuses to start with this text.
    QString portError;
    QString listenAddressError;

    // The local address sends go out from; null: the one the system picks. Only --bind sets it.
    QHostAddress sendAddress;

    // The values in the settings now; a value that is missing or out of range keeps its default.
    // The command line's port and address, when given, stand in for "Porta" and
    // "EnderecoEscuta" (and bind the sends as well).
    static NetSettings load();
    // For the rest of the run (none: the settings' own). Set before anything is sent or heard.
    static void setCommandLine(std::optional<quint16> port, std::optional<QHostAddress> address);
};
