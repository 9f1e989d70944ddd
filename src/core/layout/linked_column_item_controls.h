#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace tolvik {

// What content shown as an item of a linked column gets from that column:
// its way back to the list, or the close of the panel that hosts it, and,
// when offered, "Open full page". The column places it on the item's widget;
// headers below it show the item's back control and actions instead of their
// own. Whoever places it sets `onBack` or `onClose`. Kept out of the widgets
// so their headers stay free of callbacks: widgets only read it.
struct LinkedColumnItemControls
{
    std::function<void()> onBack;
    std::function<void()> onClose;
    std::function<void()> onOpenFull;

    static void set(QObject* item, std::optional<LinkedColumnItemControls> controls);
    // The controls of the nearest item at or above `context`.
    static std::optional<LinkedColumnItemControls> maybeOf(const QObject* context);
    static bool inItem(const QObject* context) { return maybeOf(context).has_value(); }
    // Back to the list when the item can step back, else closes its panel.
    void leave() const;
};

} // namespace tolvik
