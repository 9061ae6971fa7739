#include "app/DesktopNotifier.h"

namespace {

// Builds without a notification service: arriving notes still flash the tray icon.
class NoNotifier : public DesktopNotifier
{
public:
    void show(const QString&, const QString&, const QIcon&, const QString&) override {}
    void close() override {}
};

} // namespace

std::unique_ptr<DesktopNotifier> DesktopNotifier::createSystem()
{
    return std::make_unique<NoNotifier>();
}
