#pragma once

#include "app/CNotifyIcon.h"

#include <QMenu>

// A notification area the test controls: it records what the icon shows and lets the test
// click it.
class FakeTray : public ITrayBackend
{
public:
    explicit FakeTray(bool available = true) : m_available(available) {}

    bool isAvailable() const override { return m_available; }
    // A notification area starts (or goes away).
    void setAvailable(bool available) { m_available = available; }
    void setIcon(const QIcon& icon) override
    {
        iconShown = !icon.isNull();
        ++iconChanges;
    }
    void setToolTip(const QString& tip) override { toolTip = tip; }
    void setVisible(bool on) override { visible = on; }
    void popUp(QMenu* menu) override { poppedUp << menu; }

    void click(QSystemTrayIcon::ActivationReason reason) { Q_EMIT activated(reason); }
    // A double click as Qt reports it on X11: a click first.
    void doubleClick()
    {
        click(QSystemTrayIcon::Trigger);
        click(QSystemTrayIcon::DoubleClick);
    }

    bool iconShown = false;
    int iconChanges = 0;
    bool visible = false;
    QString toolTip;
    QList<QMenu*> poppedUp;

private:
    bool m_available;
};
