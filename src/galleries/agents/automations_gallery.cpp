#include "galleries/agents/automations_gallery.h"

#include "core/features/feature_policy.h"
#include "core/theme/theme_controller.h"
#include "models/agents/agent_trigger.h"
#include "providers/agents/automation_editor_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/processes/process_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/agents/alert_url_dialog.h"
#include "screens/automations/create_trigger_sheet.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QTimer>

namespace tolvik {

namespace {

AgentTrigger automationsGalleryTrigger()
{
    return AgentTrigger::fromJson(Json{{"id", "t-nightly"},
                                       {"user_id", "u-ana"},
                                       {"name", "Nightly triage"},
                                       {"prompt_template", "Triage the new issues and label them."},
                                       {"trigger_type", "interval"},
                                       {"interval_seconds", 172800},
                                       {"prefer_executor", "cloud"},
                                       {"run_threads", true},
                                       {"tool_grants", {"run_tool_cli", "open_pull_request"}},
                                       {"repo", "acme/web"},
                                       {"allows_requests", true},
                                       {"created_at", "2026-03-01T09:00:00Z"},
                                       {"updated_at", "2026-03-02T09:00:00Z"}});
}

} // namespace

AutomationsGallery::AutomationsGallery(const QString& look, QWidget* parent)
    : QWidget(parent), _look(look), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("automations-gallery"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    setPalette(palette);
    resize(760, 900);
    new OverlayHost(this);
    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                        return ComputedNotifier<FeaturePolicyDecision>::create(
                            c, [](Watch&) { return FeaturePolicyDecision::open(); });
                    }),
                    automationTeamWorkspaceProvider.overrideWithValue(true),
                    isActiveTeamAdminProvider.overrideWithValue(false),
                    signedInUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-ana"))),
                    activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-acme"))),
                    processServiceProvider.overrideWithValue(static_cast<ProcessService*>(nullptr)),
                });
}

AutomationsGallery::~AutomationsGallery()
{
    _state.reset();
    _root.reset();
}

void AutomationsGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    QPointer<AutomationsGallery> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->_look == QLatin1String("alert_url")) {
            spawn(showAlertUrlDialog(self.data(), WebhookSecret{QStringLiteral("whsec_5f2a9c41d7e84b0c"),
                                                                QStringLiteral("https://api.tolvik.app/api/v1/agent-tasks/hooks/t-nightly"),
                                                                1}),
                  "alert url preview");
            return;
        }
        CreateTriggerSheet::Options options;
        options.orchestration = true;
        if (self->_look == QLatin1String("sheet.edit"))
            options.trigger = automationsGalleryTrigger();
        options.isTemplate = self->_look == QLatin1String("sheet.template");
        PanelRoute* route = CreateTriggerSheet::open(self.data(), *self->_state, options);
        if (self->_look == QLatin1String("sheet.activity") && route) {
            if (auto* tab = route->findChild<AppButton*>(QStringLiteral("createTriggerActivityTab")))
                Q_EMIT tab->tapped();
        }
    });
}

} // namespace tolvik
