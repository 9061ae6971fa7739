// Hot keys on X11: the key is grabbed on the root window with Alt+Shift, once for each state
// of the lock keys (NumLock, CapsLock), so that it works whatever they are; key presses come to
// us through a native event filter.
#include "ui/platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QList>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr quint16 kAltShift = XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
// The lock keys' modifiers: CapsLock, and NumLock on the usual keyboard maps.
constexpr quint16 kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                  XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Lock bits are stripped from a key press's state before it is compared with kAltShift:
// Mod1|Shift|Mod2 (NumLock on) becomes Mod1|Shift and matches.
constexpr quint16 kIgnoredMask = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;

class X11HotKeys : public HotKeys, public QAbstractNativeEventFilter
{
public:
    // xcb_key_symbols_alloc may return null; registerHotKey then refuses every letter, and the
    // destructor frees the table only when it exists.
    X11HotKeys(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection), m_root(root), m_symbols(xcb_key_symbols_alloc(connection))
    {
        qApp->installNativeEventFilter(this);
    }
    ~X11HotKeys() override
    {
        qApp->removeNativeEventFilter(this);
        unregisterAll();
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
    }

    bool isAvailable() const override { return true; }

    bool registerHotKey(int id, QChar letter) override
    {
        if (!m_symbols || !letter.isLetter())
            return false;
        // Lower-case letters are the keysyms of the letter keys.
        const xcb_keysym_t keysym = letter.toLower().unicode();
        // The returned keycode array ends with XCB_NO_SYMBOL and belongs to the caller; only the
        // first keycode for the keysym is grabbed.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        if (!codes || codes[0] == XCB_NO_SYMBOL) {
            free(codes);
            return false;
        }
        const xcb_keycode_t code = codes[0];
        free(codes);
        // Each of the four lock states needs its own grab. All four are sent before any is
        // checked.
        QList<xcb_void_cookie_t> cookies;
        for (quint16 locks : kLockMasks)
            cookies << xcb_grab_key_checked(m_connection, 1, m_root, kAltShift | locks, code,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // A key another program holds fails with an access error; that hot key is skipped.
        bool ok = true;
        for (const xcb_void_cookie_t& cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
                ok = false;
                free(error);
            }
        }
        // If any grab failed, all four are released so the key is not left working only under some
        // lock states.
        if (!ok) {
            ungrab(code);
            return false;
        }
        m_keys.append({id, code});
        return true;
    }

    void unregisterAll() override
    {
        for (const Key& key : std::as_const(m_keys))
            ungrab(key.code);
        m_keys.clear();
        // Ungrab requests are unchecked, so the flush is needed to send them to the server now.
        xcb_flush(m_connection);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit marks events delivered through SendEvent; clearing it lets those key presses
        // count too.
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
            return false;
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The comparison is exact after stripping lock bits, so an extra modifier such as Control
        // means no match.
        if ((press->state & ~kIgnoredMask) != kAltShift)
            return false;
        for (const Key& key : std::as_const(m_keys)) {
            // detail is the keycode; the first registered key with that code gives its id.
            if (key.code == press->detail) {
                Q_EMIT activated(key.id);
                return true;
            }
        }
        return false;
    }

private:
    struct Key
    {
        int id;
        xcb_keycode_t code;
    };

    // Releases the grabs for all four lock states, whether or not each grab had succeeded.
    void ungrab(xcb_keycode_t code)
    {
        for (quint16 locks : kLockMasks)
            xcb_ungrab_key(m_connection, code, m_root, kAltShift | locks);
    }

    // Qt's connection to the X server; this object does not close it.
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols;
    QList<Key> m_keys;
};

} // namespace

HotKeys::~HotKeys() = default;

std::unique_ptr<HotKeys> HotKeys::create()
{
    const QString platform = QGuiApplication::platformName();
    // Any platform other than xcb, Wayland included, gets an object whose reason names the
    // platform.
    if (platform != QLatin1StringView("xcb"))
        return std::make_unique<NoHotKeys>(
            HotKeys::tr("as teclas de atalho globais não existem nesta sessão (%1)").arg(platform));
    // nativeInterface gives null when the application is not running on X11.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::make_unique<NoHotKeys>(HotKeys::tr("sem conexão com o servidor X"));
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // rem counts the screens; the root window of the first screen receives every grab.
    if (!screens.rem)
        return std::make_unique<NoHotKeys>(HotKeys::tr("o servidor X não tem tela"));
    return std::make_unique<X11HotKeys>(connection, screens.data->root);
}
