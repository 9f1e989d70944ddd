#include "widgets/panels/panel_action_parts.h"

#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

namespace tolvik {

PanelActionParts::PanelActionParts(QObject* context, const QString& namePrefix, std::function<void()> onCancel,
                                   std::function<void()> onConfirm)
{
    auto* cancel = new AppButton(QStringLiteral("Cancel"));
    cancel->setObjectName(namePrefix + QStringLiteral("-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    QObject::connect(cancel, &AppInteraction::tapped, context, std::move(onCancel));
    _cancel = cancel;
    auto* confirm = new AppButton;
    confirm->setObjectName(namePrefix + QStringLiteral("-confirm"));
    QObject::connect(confirm, &AppInteraction::tapped, context, std::move(onConfirm));
    _confirm = confirm;
}

PanelActionParts::~PanelActionParts()
{
    for (const QPointer<QWidget>& part : {_title, _cancel, _confirm}) {
        if (part && !part->parent())
            delete part.data();
    }
}

AppButton* PanelActionParts::cancelButton() const
{
    return static_cast<AppButton*>(_cancel.data());
}

AppButton* PanelActionParts::confirmButton() const
{
    return static_cast<AppButton*>(_confirm.data());
}

AdaptivePanel* PanelActionParts::intoAdaptivePanel(QWidget* body, const QString& objectName)
{
    auto* panel = new AdaptivePanel(_title.data(), body, {_cancel.data(), _confirm.data()}, 360, 0, false, true);
    panel->setObjectName(objectName);
    return panel;
}

void dismissPanelRouteOf(const QWidget* inside)
{
    if (PanelRoute* route = PanelRoute::of(inside); route && !route->isFinished())
        route->dismiss();
}

} // namespace tolvik
