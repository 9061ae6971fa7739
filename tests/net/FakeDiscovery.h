#pragma once

#include "net/PeerDiscovery.h"

// Discovery fed by the test: each call is one announcement as a DNS-SD service reports it.
class FakeDiscovery : public PeerDiscovery
{
public:
    using PeerDiscovery::PeerDiscovery;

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
