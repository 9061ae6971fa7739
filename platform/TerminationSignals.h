#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns SIGINT, SIGTERM and SIGHUP into a queued Qt signal, so that the program can save its
// notes and stop cleanly from its event loop. On Windows: Ctrl+C and Ctrl+Break (as SIGINT),
// the console closed or the session ending, and WM_CLOSE posted to the main thread (as
// SIGTERM). One instance per process.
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
