#pragma once

#include <QHostAddress>
#include <QtGlobal>

// The note transfer's port, listening address, time-outs and limits, read from the settings
// with defaults that suit a LAN. Times are in milliseconds.
struct NetSettings
{
    static constexpr quint16 kDefaultPort = 32661;

    quint16 port = kDefaultPort;                        // "Porta"
    QHostAddress listenAddress = QHostAddress::AnyIPv4; // "EnderecoEscuta", empty: every address
    int connectTimeoutMs = 5000;                        // "TempoLimiteConexao"
    int readTimeoutMs = 10000;                          // "TempoLimiteLeitura"
    int nameWaitMs = 1000;                              // "TempoEsperaNome"
    quint32 maxPayloadBytes = 256u * 1024 * 1024;       // "TamanhoMaximoNota"
    int maxConnections = 64;                            // "MaximoConexoes"

    // The values in the settings now; a value that is missing or out of range keeps its default.
    static NetSettings load();
};
