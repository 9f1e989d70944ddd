#include "widgets/agents/create_trigger_sheet.h"

#include "models/agents/agent_trigger.h"
#include "providers/agents/agent_trigger_notifier.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/app_input.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

QCoro::Task<void> createTriggerSave(QPointer<StateContainer> state, QPointer<PanelRoute> route,
                                    QPointer<QWidget> context, NewAgentTrigger values)
{
    if (!state)
        co_return;
    try {
        (void)co_await state->read(agentTriggersProvider).createTrigger(std::move(values));
        if (route)
            route->close(std::any(true));
    } catch (const std::exception& error) {
        if (context)
            if (SnackBarHost* host = SnackBarHost::forWidget(context))
                host->show(SnackBarRequest{QString::fromUtf8(error.what())});
    }
}

} // namespace

CreateTriggerSheet::CreateTriggerSheet(StateContainer& state, PanelRoute& route, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _route(&route)
{
    setObjectName(QStringLiteral("createTriggerSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _name = new AppInput;
    _name->setObjectName(QStringLiteral("createTriggerName"));
    _name->setLabel(QStringLiteral("Name"));
    _prompt = new AppInput(AppInputVariant::standard, 4);
    _prompt->setObjectName(QStringLiteral("createTriggerPrompt"));
    _prompt->setLabel(QStringLiteral("What should Wendo do?"));
    if (options.productionDebuggingPreset) {
        _name->setText(QStringLiteral("Debug production errors"));
        _prompt->setText(QStringLiteral("When a new production error comes in, find its cause and propose a fix."));
    }
    column->addWidget(_name);
    column->addWidget(_prompt);
}

void CreateTriggerSheet::save()
{
    NewAgentTrigger values;
    values.name = _name->text().trimmed();
    values.promptTemplate = _prompt->text().trimmed();
    values.triggerType = triggerTypeWire(TriggerType::direct);
    if (values.name.isEmpty() || values.promptTemplate.isEmpty())
        return;
    spawn(createTriggerSave(_state, _route, QPointer<QWidget>(this), std::move(values)), "automation create");
}

void CreateTriggerSheet::open(QWidget* context, StateContainer& state, Options options)
{
    QPointer<StateContainer> scope(&state);
    openAdaptivePanel(context, [scope, options](PanelRoute& route) -> QWidget* {
        auto* sheet = new CreateTriggerSheet(*scope, route, options);
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        QPointer<PanelRoute> routeRef(&route);
        QObject::connect(cancel, &AppInteraction::tapped, sheet, [routeRef] {
            if (routeRef)
                routeRef->dismiss();
        });
        auto* create = new AppButton(QStringLiteral("Create"));
        create->setObjectName(QStringLiteral("createTriggerSave"));
        QObject::connect(create, &AppInteraction::tapped, sheet, [sheet] { sheet->save(); });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("New Automation")), sheet, {cancel, create},
                                 520, 0.5, true, true);
    });
}

} // namespace tolvik
