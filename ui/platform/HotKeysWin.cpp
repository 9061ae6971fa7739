// Hot keys on Windows: RegisterHotKey for a message-only window's thread; WM_HOTKEY arrives
// through a native event filter.
#include "ui/platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QList>

#include <windows.h>

namespace {

class WindowsHotKeys : public HotKeys, public QAbstractNativeEventFilter
{
public:
    WindowsHotKeys() { qApp->installNativeEventFilter(this); }
    // The filter is removed before the hot keys are released, so a WM_HOTKEY handled during
    // teardown cannot reach this half-destroyed object.
    ~WindowsHotKeys() override
    {
        qApp->removeNativeEventFilter(this);
        unregisterAll();
    }
    bool isAvailable() const override { return true; }
    bool registerHotKey(int id, QChar letter) override
    {
        // Registered for the thread: WM_HOTKEY then comes with no window.
        if (!RegisterHotKey(nullptr, id, MOD_ALT | MOD_SHIFT | MOD_NOREPEAT,
                            letter.toUpper().unicode()))
            return false;
        // Only ids that Windows accepted are recorded, so unregisterAll and the event filter act
        // on those alone.
        m_ids << id;
        return true;
    }
    void unregisterAll() override
    {
        for (int id : std::as_const(m_ids))
            UnregisterHotKey(nullptr, id);
        m_ids.clear();
    }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // wParam carries the id given to RegisterHotKey; WM_HOTKEY messages with an id this object
        // did not register are left to Qt.
        if (msg->message != WM_HOTKEY || !m_ids.contains(int(msg->wParam)))
            return false;
        Q_EMIT activated(int(msg->wParam));
        // Returning true marks the message as handled, so Qt does not process it further.
        return true;
    }

private:
    QList<int> m_ids;
};

} // namespace

HotKeys::~HotKeys() = default;

std::unique_ptr<HotKeys> HotKeys::create()
{
    return std::make_unique<WindowsHotKeys>();
}
