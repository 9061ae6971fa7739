// Builds without a DNS-SD service of the system: nothing is announced or found, and the first
// use says so once.

#include "net/PeerDiscovery.h"

#include <QTimer>

namespace {

class NoDiscovery : public PeerDiscovery
{
    Q_OBJECT
public:
    using PeerDiscovery::PeerDiscovery;

    void publish(quint16, const QHostAddress&) override { refuse(); }
    void startBrowsing() override { refuse(); }

private:
    void refuse()
    {
        QTimer::singleShot(0, this, [this] {
            setUnavailable(
                PeerDiscovery::tr("este programa foi feito sem descoberta de computadores"));
        });
    }
};

} // namespace

std::unique_ptr<PeerDiscovery> PeerDiscovery::createSystem(QObject* parent)
{
    return std::make_unique<NoDiscovery>(parent);
}

#include "PeerDiscoveryNone.moc"
