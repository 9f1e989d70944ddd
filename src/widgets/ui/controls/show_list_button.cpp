#include "widgets/ui/controls/show_list_button.h"

#include <QEvent>
#include <QObject>

namespace tolvik {
namespace show_list_detail {

constexpr char kScopeName[] = "tolvik-show-list-scope";

// Holds the action as a child object of the scope's widget.
class ShowListScopeHolder : public QObject
{
public:
    explicit ShowListScopeHolder(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kScopeName)); }
    std::function<void()> action;
};

ShowListScopeHolder* holderOf(const QWidget* w)
{
    for (QObject* child : w->children())
        if (child->objectName() == QLatin1String(kScopeName))
            return static_cast<ShowListScopeHolder*>(child);
    return nullptr;
}

} // namespace show_list_detail

void ShowListScope::set(QWidget* ancestor, std::function<void()> showList)
{
    if (!ancestor)
        return;
    auto* holder = show_list_detail::holderOf(ancestor);
    if (!holder)
        holder = new show_list_detail::ShowListScopeHolder(ancestor);
    holder->action = std::move(showList);
    // Buttons below look again.
    for (auto* button : ancestor->findChildren<ShowListButton*>())
        button->refreshScope();
}

std::function<void()> ShowListScope::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* holder = show_list_detail::holderOf(w))
            return holder->action;
    return {};
}

ShowListButton::ShowListButton(QWidget* parent) : AppIconButton(glyphs::kShowList, QStringLiteral("Show the list"), parent)
{
    setObjectName(QStringLiteral("three-panel-show-list"));
    setBoxSize(32);
    setIconSize(16);
    setAdaptive(true);
    // The scope's action as it stands at the press.
    connect(this, &AppInteraction::tapped, this, [this] {
        if (const auto action = ShowListScope::of(parentWidget()))
            action();
    });
    refreshScope();
}

void ShowListButton::refreshScope()
{
    const bool offered = static_cast<bool>(ShowListScope::of(parentWidget()));
    setInteractionEnabled(offered);
    // Without an action it takes no space.
    if (isHidden() == offered)
        setVisible(offered);
}

void ShowListButton::showEvent(QShowEvent* event)
{
    AppIconButton::showEvent(event);
    if (!ShowListScope::of(parentWidget()))
        hide();
}

void ShowListButton::changeEvent(QEvent* event)
{
    AppIconButton::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        refreshScope();
}

} // namespace tolvik
