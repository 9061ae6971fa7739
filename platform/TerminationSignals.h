#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns SIGINT, SIGTERM and SIGHUP into a queued Qt signal, so that the program can save its
// notes and stop cleanly from its event loop. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
