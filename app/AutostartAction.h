#pragma once

#include "base/Result.h"

#include <QObject>
#include <QString>

#include <optional>

class QAction;

// The tray menu's "Iniciar com a sessão": checked while the program starts with the desktop
// session (platform::Autostart). The entry is looked at, written and removed on Qt's thread
// pool, one change at a time and in the order the user asked; a change that fails is shown
// (failed) and the check goes back to what is really there.
class AutostartAction : public QObject
{
    Q_OBJECT
public:
    // executable is what the entry starts.
    AutostartAction(QAction* action, const QString& executable, QObject* parent = nullptr);

    QAction* action() const { return m_action; }
    // Nothing is being looked at or changed.
    bool isIdle() const { return !m_busy; }

Q_SIGNALS:
    void failed(const QString& error);
    // Every change asked so far is done (or failed); the check shows the outcome.
    void settled();

private:
    void userChose(bool on);
    void startNext();
    void finished(bool enabled, const Status& outcome);

    QAction* m_action;
    QString m_executable;
    bool m_busy = false;
    std::optional<bool> m_wanted; // the user's latest choice, not yet carried out
};
