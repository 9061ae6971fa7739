#include "app/AutostartAction.h"

#include "platform/Autostart.h"

#include <QAction>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace {

struct Outcome
{
    bool enabled = false; // what is there once the work is done
    Status status;
};

} // namespace

AutostartAction::AutostartAction(QAction* action, const QString& executable, QObject* parent)
    : QObject(parent), m_action(action), m_executable(executable)
{
    m_action->setCheckable(true);
    // Only the user's click changes the entry; the check set from the disk does not.
    connect(m_action, &QAction::triggered, this, &AutostartAction::userChose);
    startNext(); // looks at what is there
}

void AutostartAction::userChose(bool on)
{
    m_wanted = on;
    if (!m_busy)
        startNext();
}

void AutostartAction::startNext()
{
    m_busy = true;
    const std::optional<bool> wanted = std::exchange(m_wanted, std::nullopt);
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    // The continuation runs on this object's thread, and not at all once this object is gone.
    future.then(this,
                [this](const Outcome& outcome) { finished(outcome.enabled, outcome.status); });
    QThreadPool::globalInstance()->start([promise, wanted, executable = m_executable] {
        promise->start();
        Outcome outcome;
        if (wanted)
            outcome.status =
                *wanted ? platform::Autostart::enable(executable) : platform::Autostart::disable();
        outcome.enabled = platform::Autostart::isEnabled();
        promise->addResult(outcome);
        promise->finish();
    });
}

void AutostartAction::finished(bool enabled, const Status& outcome)
{
    m_busy = false;
    if (!m_wanted)
        m_action->setChecked(enabled);
    if (!outcome)
        Q_EMIT failed(outcome.error());
    if (m_wanted) {
        startNext();
        return;
    }
    Q_EMIT settled();
}
