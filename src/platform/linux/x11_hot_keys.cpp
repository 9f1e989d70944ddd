#include "platform/linux/x11_hot_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

#if TOLVIK_HAS_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace tolvik {

namespace {

// The X protocol's modifier bits (xproto), kept here so the mapping needs no X headers.
constexpr std::uint16_t kX11Shift = 1 << 0;
constexpr std::uint16_t kX11Lock = 1 << 1;
constexpr std::uint16_t kX11Control = 1 << 2;
constexpr std::uint16_t kX11Alt = 1 << 3;     // Mod1
constexpr std::uint16_t kX11NumLock = 1 << 4; // Mod2
constexpr std::uint16_t kX11Super = 1 << 6;   // Mod4

#if TOLVIK_HAS_XCB
struct X11HotKeyFree
{
    void operator()(void* reply) const { std::free(reply); }
};

xcb_connection_t* x11HotKeyConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t x11HotKeyRoot(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem > 0 ? screens.data->root : 0;
}

std::uint8_t x11HotKeyKeycode(xcb_connection_t* connection, std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const std::uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, X11HotKeyFree> mapping(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, static_cast<std::uint8_t>(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count; ++code)
        for (int i = 0; i < perCode; ++i)
            if (syms[code * perCode + i] == keysym)
                return static_cast<std::uint8_t>(first + code);
    return 0;
}

constexpr std::uint16_t kX11LockVariants[] = {0, kX11Lock, kX11NumLock, kX11Lock | kX11NumLock};
#endif

} // namespace

std::optional<X11KeyCombo> x11KeyComboOf(const QKeySequence& keys)
{
    if (keys.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = keys[0];
    const int key = combination.key();
    X11KeyCombo combo;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        combo.keysym = static_cast<std::uint32_t>('a' + (key - Qt::Key_A)); // Latin keysyms are their ASCII codes
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        combo.keysym = static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        combo.keysym = 0xffbe + static_cast<std::uint32_t>(key - Qt::Key_F1); // XK_F1 onwards
    else
        return std::nullopt;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        combo.modifiers |= kX11Shift;
    if (modifiers & Qt::ControlModifier)
        combo.modifiers |= kX11Control;
    if (modifiers & Qt::AltModifier)
        combo.modifiers |= kX11Alt;
    if (modifiers & Qt::MetaModifier)
        combo.modifiers |= kX11Super;
    return combo;
}

X11HotKeyGrab::X11HotKeyGrab(QObject* parent) : QObject(parent) {}

X11HotKeyGrab::~X11HotKeyGrab()
{
    releaseAll();
    if (_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11HotKeyGrab::available()
{
#if TOLVIK_HAS_XCB
    return x11HotKeyConnection() != nullptr;
#else
    return false;
#endif
}

void X11HotKeyGrab::grab(const QString& id, const QKeySequence& keys, std::function<void()> onKeyDown)
{
    const std::optional<X11KeyCombo> combo = x11KeyComboOf(keys);
    if (!combo)
        throw std::runtime_error("this key combination cannot be grabbed on X11");
#if TOLVIK_HAS_XCB
    xcb_connection_t* connection = x11HotKeyConnection();
    const xcb_window_t root = connection ? x11HotKeyRoot(connection) : 0;
    if (!root)
        throw std::runtime_error("no X server to grab keys on");
    const std::uint8_t keycode = x11HotKeyKeycode(connection, combo->keysym);
    if (!keycode)
        throw std::runtime_error("the keyboard has no key for this combination");
    for (const std::uint16_t lock : kX11LockVariants) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 1, root, combo->modifiers | lock, keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (std::unique_ptr<xcb_generic_error_t, X11HotKeyFree> error{xcb_request_check(connection, cookie)}) {
            for (const std::uint16_t undo : kX11LockVariants)
                xcb_ungrab_key(connection, keycode, root, combo->modifiers | undo);
            xcb_flush(connection);
            throw std::runtime_error("another program holds this key combination");
        }
    }
    xcb_flush(connection);
    if (!_filtering) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        _filtering = true;
    }
    _grabbed.push_back(Grabbed{id, keycode, combo->modifiers, std::move(onKeyDown)});
#else
    Q_UNUSED(id);
    Q_UNUSED(onKeyDown);
    throw std::runtime_error("this build cannot grab keys on X11");
#endif
}

void X11HotKeyGrab::releaseAll()
{
#if TOLVIK_HAS_XCB
    if (xcb_connection_t* connection = _grabbed.empty() ? nullptr : x11HotKeyConnection()) {
        const xcb_window_t root = x11HotKeyRoot(connection);
        for (const Grabbed& grabbed : _grabbed)
            for (const std::uint16_t lock : kX11LockVariants)
                xcb_ungrab_key(connection, grabbed.keycode, root, grabbed.modifiers | lock);
        xcb_flush(connection);
    }
#endif
    _grabbed.clear();
}

bool X11HotKeyGrab::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
#if TOLVIK_HAS_XCB
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    const std::uint16_t state = press->state & (kX11Shift | kX11Control | kX11Alt | kX11Super);
    for (const Grabbed& grabbed : _grabbed) {
        if (grabbed.keycode != press->detail || grabbed.modifiers != state)
            continue;
        // Run after the event is handled: the callback may open windows.
        std::function<void()> run = grabbed.onKeyDown;
        QTimer::singleShot(0, this, [run] {
            if (run)
                run();
        });
        return true;
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

} // namespace tolvik
