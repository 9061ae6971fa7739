#pragma once

#include <QObject>
#include <QString>

#include <memory>

// System-wide hot keys: Alt+Shift plus a letter, delivered to the program whichever window has
// the keyboard. One implementation per window system, chosen when the program is built; where
// the window system offers none (Wayland, a platform without a display), none is available and
// the program goes on without them.
class HotKeys : public QObject
{
    Q_OBJECT
public:
    // The window system's hot keys, or an object that has none.
    static std::unique_ptr<HotKeys> create();

    ~HotKeys() override;

    // false when this window system gives a program no system-wide hot keys.
    virtual bool isAvailable() const = 0;
    // Why there are none, for a line on standard error.
    virtual QString unavailableReason() const { return {}; }
    // Alt+Shift+letter under id; false when it cannot be had (another program holds it): that
    // hot key then simply does nothing.
    virtual bool registerHotKey(int id, QChar letter) = 0;
    virtual void unregisterAll() = 0;

Q_SIGNALS:
    void activated(int id);
};

// Where the window system has no hot keys for us.
class NoHotKeys : public HotKeys
{
    Q_OBJECT
public:
    explicit NoHotKeys(QString reason) : m_reason(std::move(reason)) {}
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override { return m_reason; }
    bool registerHotKey(int, QChar) override { return false; }
    void unregisterAll() override {}

private:
    QString m_reason;
};
