#pragma once

#include "net/PeerDiscovery.h"

// Discovery fed by the test: each call is one announcement as a DNS-SD service reports it. It
// keeps what it was asked to announce.
class FakeDiscovery : public PeerDiscovery
{
public:
    using PeerDiscovery::PeerDiscovery;

    void publish(quint16 port, const QHostAddress& listenAddress) override
    {
        publishedPort = port;
        publishedAddress = listenAddress;
    }
    void withdraw() override { publishedPort = 0; }
    void startBrowsing() override { browsing = true; }

    quint16 publishedPort = 0; // 0: nothing announced
    QHostAddress publishedAddress;
    bool browsing = false;

    void see(const QString& name, const QString& address, quint16 port, int interfaceIndex = 2)
    {
        announcementResolved({interfaceIndex, 0, name}, QHostAddress(address), port);
    }
    void lose(const QString& name, int interfaceIndex = 2)
    {
        announcementRemoved({interfaceIndex, 0, name});
    }
    void loseAll() { forgetAll(); }
    void fail(const QString& reason) { setUnavailable(reason); }
    void answer() { setReady(); }
};
