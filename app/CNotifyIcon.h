#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QMenu;
class QTimer;

// What the notification-area icon needs of the desktop; the tests give a fake one.
class ITrayBackend : public QObject
{
    Q_OBJECT
public:
    // The desktop's own notification area (QSystemTrayIcon).
    static std::unique_ptr<ITrayBackend> createSystem();

    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& tip) = 0;
    virtual void setVisible(bool visible) = 0;
    // Opens the menu where the pointer is.
    virtual void popUp(QMenu* menu) = 0;
    // Where the icon is on the screen; empty while no notification area holds it.
    virtual QRect geometry() const { return {}; }

Q_SIGNALS:
    void activated(QSystemTrayIcon::ActivationReason reason);
};

// The program's icon in the notification area. While unread notes wait it flashes: off and
// on every 500 ms, and a click on it is told apart from a click on the quiet icon, so that the
// main window shows a note instead of opening the menu or making a new note.
class CNotifyIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFlashMs = 500;
    // How often a missing notification area is looked for: Qt tells of none coming, and
    // asking costs one round trip to the display.
    static constexpr int kWatchMs = 1000;

    explicit CNotifyIcon(std::unique_ptr<ITrayBackend> backend, QObject* parent = nullptr);
    ~CNotifyIcon() override; // the icon leaves the notification area

    bool isAvailable() const { return m_backend->isAvailable(); }
    // While the desktop has no notification area (a program started before the panel), looks
    // for one now and then, and says becameAvailable once it is there.
    void watchForNotificationArea();
    void setWatchInterval(int milliseconds);
    void SetIcon(const QIcon& icon, const QString& tip);
    void AddIcon();
    void DeleteIcon();
    // Switching to the state it is already in changes nothing.
    void SetFlashing(bool on);
    bool isFlashing() const { return m_bFlashing; }
    // The flashing icon is in its dark half.
    bool isIconOff() const { return m_iconOff; }
    void popUp(QMenu* menu) { m_backend->popUp(menu); }
    ITrayBackend* backend() const { return m_backend.get(); }

Q_SIGNALS:
    // A mouse event on the quiet icon.
    void trayNotify(QSystemTrayIcon::ActivationReason reason);
    // A mouse event on the flashing icon.
    void trayFlashNotify(QSystemTrayIcon::ActivationReason reason);
    // A notification area has come (see watchForNotificationArea).
    void becameAvailable();

private:
    void flash();
    void activated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<ITrayBackend> m_backend;
    QTimer* m_flashTimer = nullptr;
    QTimer* m_watchTimer = nullptr;
    QIcon m_icon;
    bool m_bFlashing = false;
    bool m_iconOff = false;
    bool m_added = false;
    // A press on the flashing icon: the double click that may follow belongs to it too, even
    // when the press showed the last unread note and the icon went quiet.
    qint64 m_lastFlashPressMs = -1;
};
