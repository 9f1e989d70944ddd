#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

// A key combination as the X server grabs it: a keysym and a modifier mask.
struct X11KeyCombo
{
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
    bool operator==(const X11KeyCombo&) const = default;
};

// Letters, digits and the function keys with Shift, Control, Alt and Super; none for others.
std::optional<X11KeyCombo> x11KeyComboOf(const QKeySequence& keys);

// Desktop-wide hot keys on X11: each combination is grabbed on the root window of Qt's own xcb
// connection (also with Caps Lock and Num Lock on), and its key presses are taken out of the
// event stream and reported.
class X11HotKeyGrab final : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit X11HotKeyGrab(QObject* parent = nullptr);
    ~X11HotKeyGrab() override;

    // The application runs on an X server that can grab keys.
    static bool available();

    // Throws std::runtime_error when the keys cannot be had (unsupported, taken by another client).
    void grab(const QString& id, const QKeySequence& keys, std::function<void()> onKeyDown);
    void releaseAll();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grabbed
    {
        QString id;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        std::function<void()> onKeyDown;
    };
    std::vector<Grabbed> _grabbed;
    bool _filtering = false;
};

} // namespace tolvik
