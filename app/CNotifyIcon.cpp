/*
 * Lets the program's icon in the notification area be driven through an ITrayBackend, either the
 * real QSystemTrayIcon or a fake one. It keeps the chosen icon in m_icon, so flashing can swap
 * between it and an empty icon without losing it. A flash timer flips the icon, and a watch timer
 * polls until a notification area exists. Mouse events from the backend are sent to
 * trayFlashNotify or trayNotify, depending on whether the icon flashes or a recent press on the
 * flashing icon is still waiting for its double click.
 */
#include "app/CNotifyIcon.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QTimer>

namespace {

// Passes each call to the QSystemTrayIcon it owns, and sends on that icon's activated signal as
// the backend's own.
class SystemTray : public ITrayBackend
{
public:
    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon& icon) override { m_icon.setIcon(icon); }
    void setToolTip(const QString& tip) override { m_icon.setToolTip(tip); }
    void setVisible(bool visible) override { m_icon.setVisible(visible); }
    void popUp(QMenu* menu) override { menu->popup(QCursor::pos()); }
    QRect geometry() const override { return m_icon.geometry(); }

    SystemTray() { connect(&m_icon, &QSystemTrayIcon::activated, this, &ITrayBackend::activated); }

private:
    QSystemTrayIcon m_icon;
};

} // namespace

std::unique_ptr<ITrayBackend> ITrayBackend::createSystem()
{
    return std::make_unique<SystemTray>();
}

CNotifyIcon::CNotifyIcon(std::unique_ptr<ITrayBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{
    m_flashTimer = new QTimer(this);
    m_flashTimer->setInterval(kFlashMs);
    connect(m_flashTimer, &QTimer::timeout, this, &CNotifyIcon::flash);
    connect(m_backend.get(), &ITrayBackend::activated, this, &CNotifyIcon::activated);
    m_watchTimer = new QTimer(this);
    m_watchTimer->setInterval(kWatchMs);
    // The poll stops itself the first time the area is there, so each start of the watch ends in
    // at most one becameAvailable.
    connect(m_watchTimer, &QTimer::timeout, this, [this] {
        if (!m_backend->isAvailable())
            return;
        m_watchTimer->stop();
        Q_EMIT becameAvailable();
    });
}

void CNotifyIcon::watchForNotificationArea()
{
    // An area that is already there starts no timer, and so no becameAvailable comes.
    if (!m_backend->isAvailable())
        m_watchTimer->start();
}

void CNotifyIcon::setWatchInterval(int milliseconds)
{
    m_watchTimer->setInterval(milliseconds);
}

CNotifyIcon::~CNotifyIcon()
{
    DeleteIcon();
}

void CNotifyIcon::SetIcon(const QIcon& icon, const QString& tip)
{
    m_icon = icon;
    m_backend->setToolTip(tip);
    // During the dark half of a flash the new icon is only stored; the next flash step or
    // SetFlashing(false) puts it on screen.
    if (!m_iconOff)
        m_backend->setIcon(icon);
}

void CNotifyIcon::AddIcon()
{
    m_added = true;
    m_backend->setVisible(true);
}

void CNotifyIcon::DeleteIcon()
{
    // Calling it twice, or before AddIcon, does nothing; the destructor relies on this.
    if (!m_added)
        return;
    m_added = false;
    m_flashTimer->stop();
    m_backend->setVisible(false);
}

void CNotifyIcon::SetFlashing(bool on)
{
    if (on == m_bFlashing)
        return;
    m_bFlashing = on;
    if (on) {
        flash(); // the first step turns the icon off
        m_flashTimer->start();
    } else {
        m_flashTimer->stop();
        // Cleared here so that the icon ends lit and a later SetIcon shows at once.
        m_iconOff = false;
        m_backend->setIcon(m_icon);
    }
}

void CNotifyIcon::flash()
{
    m_iconOff = !m_iconOff;
    // An empty icon keeps the icon's place in the notification area.
    m_backend->setIcon(m_iconOff ? QIcon() : m_icon);
}

void CNotifyIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Example: a press at 1000 ms on the flashing icon records 1000; if that showed the last
    // unread note, flashing stops, yet a double click at 1200 ms with a 400 ms interval still goes
    // to trayFlashNotify and makes no new note.
    const bool followsFlashPress =
        reason == QSystemTrayIcon::DoubleClick && m_lastFlashPressMs >= 0 &&
        now - m_lastFlashPressMs <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (m_bFlashing || followsFlashPress) {
        // Only a single press arms the window; any other event clears it, so each press is matched
        // with at most one double click.
        m_lastFlashPressMs = reason == QSystemTrayIcon::Trigger ? now : -1;
        Q_EMIT trayFlashNotify(reason);
        return;
    }
    m_lastFlashPressMs = -1;
    Q_EMIT trayNotify(reason);
}
