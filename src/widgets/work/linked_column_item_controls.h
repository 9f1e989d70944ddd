#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// What content shown as an item of a linked column gets from that column:
// its way back to the list, or the close of the panel that hosts it, and,
// when offered, "Open full page". The column places it on the item's widget;
// headers below it show the item's back control and actions instead of their
// own. Whoever places it sets `onBack` or `onClose`.
struct LinkedColumnItemControls
{
    std::function<void()> onBack;
    std::function<void()> onClose;
    std::function<void()> onOpenFull;

    static void set(QWidget* item, std::optional<LinkedColumnItemControls> controls);
    // The controls of the nearest item at or above `context`.
    static std::optional<LinkedColumnItemControls> maybeOf(const QWidget* context);
    static bool inItem(const QWidget* context) { return maybeOf(context).has_value(); }
    // Back to the list when the item can step back, else closes its panel.
    void leave() const;
};

// The item's header actions: "Open full page" keyed "linked-column-open-full"
// when the nearest controls offer it; otherwise none. The caller owns them.
struct LinkedColumnItemActions
{
    static QList<QWidget*> of(const QWidget* context);
};

// The item's leading control: "Back to linked work" keyed "linked-column-back"
// while the controls can step back, else "Close" keyed "linked-column-close";
// null outside any item.
struct LinkedColumnItemBack
{
    static QWidget* of(const QWidget* context);
};

// The same two controls for controls already looked up.
QWidget* linkedColumnItemBack(const LinkedColumnItemControls& controls);
QWidget* linkedColumnItemOpenFull(const LinkedColumnItemControls& controls);

} // namespace tolvik
