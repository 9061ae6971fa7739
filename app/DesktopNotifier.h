#pragma once

#include <QIcon>
#include <QObject>

#include <memory>

// The desktop's own notifications (on Linux the freedesktop service on the session bus): one
// bubble at a time, replaced by the next rather than piled up, with one action. Where the
// system has no such service, or the program was built without it, nothing shows and nothing
// is said. The tests give a fake one.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // The system's service where the program was built with one; else one that does nothing.
    static std::unique_ptr<DesktopNotifier> createSystem();

    // Shows the bubble, in place of the one shown before while that one is still up. An empty
    // actionText shows no action.
    virtual void show(const QString& summary, const QString& body, const QIcon& icon,
                      const QString& actionText) = 0;
    // Takes the bubble down, if one is up.
    virtual void close() = 0;

Q_SIGNALS:
    // The user chose the bubble's action.
    void actionInvoked();
};
