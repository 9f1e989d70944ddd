#include "widgets/work/linked_column_item_actions.h"

#include "widgets/layout/panel_chrome.h"
#include "widgets/ui/controls/app_button.h"

namespace tolvik {
namespace {

constexpr char32_t kItemControlsOpenFullGlyph = 0xE0B9;

} // namespace

QWidget* linkedColumnItemBack(const LinkedColumnItemControls& controls)
{
    const bool back = static_cast<bool>(controls.onBack);
    AppInteraction* button = back ? static_cast<AppInteraction*>(new PanelBackButton(QStringLiteral("Back to linked work")))
                                  : new PanelCloseButton(QStringLiteral("Close"));
    button->setObjectName(back ? QStringLiteral("linked-column-back") : QStringLiteral("linked-column-close"));
    QObject::connect(button, &AppInteraction::tapped, button, [action = back ? controls.onBack : controls.onClose] {
        if (action)
            action();
    });
    return button;
}

QWidget* linkedColumnItemOpenFull(const LinkedColumnItemControls& controls)
{
    if (!controls.onOpenFull)
        return nullptr;
    auto* button = new AppIconButton(kItemControlsOpenFullGlyph, QStringLiteral("Open full page"));
    button->setObjectName(QStringLiteral("linked-column-open-full"));
    QObject::connect(button, &AppInteraction::tapped, button, [action = controls.onOpenFull] { action(); });
    return button;
}

QList<QWidget*> LinkedColumnItemActions::of(const QWidget* context)
{
    const std::optional<LinkedColumnItemControls> controls = LinkedColumnItemControls::maybeOf(context);
    if (!controls)
        return {};
    if (QWidget* openFull = linkedColumnItemOpenFull(*controls))
        return {openFull};
    return {};
}

QWidget* LinkedColumnItemBack::of(const QWidget* context)
{
    const std::optional<LinkedColumnItemControls> controls = LinkedColumnItemControls::maybeOf(context);
    return controls ? linkedColumnItemBack(*controls) : nullptr;
}

} // namespace tolvik
