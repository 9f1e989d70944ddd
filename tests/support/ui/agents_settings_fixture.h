#pragma once

#include "core/features/feature_policy.h"
#include "providers/agents/configured_agents.h"
#include "providers/agents/connected_agents_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fakes/fake_configured_agents_service.h"
#include "support/fakes/fake_connected_agents_service.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvik::test {

inline const Provider<ValueNotifier<std::optional<QString>>> agentsUiUser{
    "agentsUiUser",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(QStringLiteral("u1")); }};
inline const Provider<ValueNotifier<AgentWorkspace>> agentsUiWorkspace{"agentsUiWorkspace", [](StateContainer&) {
    AgentWorkspace workspace;
    workspace.workspaceId = QStringLiteral("personal-team");
    workspace.workspaceName = QStringLiteral("Personal");
    workspace.isPersonal = true;
    return std::make_unique<ValueNotifier<AgentWorkspace>>(workspace);
}};
inline const Provider<ValueNotifier<bool>> agentsUiPhase3{
    "agentsUiPhase3", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(true); }};

// The agents settings over fake services, signed in as u1 in the personal
// space, in a shown window with overlays and snack bars.
class AgentsSettingsFixture
{
public:
    AgentsSettingsFixture()
    {
        shown.window.setLayout(new QVBoxLayout);
        shown.window.layout()->setContentsMargins(0, 0, 0, 0);
    }

    StateContainer& state()
    {
        if (!_scope) {
            std::vector<ProviderOverride> overrides{
                configuredAgentsOwnerIdProvider.overrideWith([](Watch& w) { return w.watch(agentsUiUser); }),
                connectedAgentsOwnerIdProvider.overrideWith([](Watch& w) { return w.watch(agentsUiUser); }),
                agentWorkspaceProvider.overrideWith([](Watch& w) { return w.watch(agentsUiWorkspace); }),
                activeWorkspaceTeamIdProvider.overrideWith([](Watch& w) { return w.watch(agentsUiWorkspace).workspaceId; }),
                configuredAgentsServiceProvider.overrideWith([this](StateContainer&) {
                    return std::make_unique<AccountServiceNotifier<ConfiguredAgentsService>>(configuredService ? configuredService : &configured);
                }),
                connectedAgentsServiceProvider.overrideWith([this](StateContainer&) {
                    return std::make_unique<AccountServiceNotifier<ConnectedAgentsService>>(&connected);
                }),
                featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                    return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch& w) {
                        return w.watch(agentsUiPhase3) ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
                    });
                }),
                configuredAgentsScopeProvider.inScope(),
                configuredAgentsProvider.inScope(),
                connectedAgentsProvider.inScope(),
                agentModelOptionsProvider.inScope(),
            };
            _scope = std::make_unique<StateContainer>(_window, std::move(overrides));
        }
        return *_scope;
    }

    void setWorkspace(AgentWorkspace workspace) { state().read(agentsUiWorkspace).setState(std::move(workspace)); }

    // Shows the widget filling the window.
    template<typename W>
    W* show(W* widget)
    {
        shown.window.layout()->addWidget(widget);
        drainEvents();
        return widget;
    }

    // A shown child of that name; a panel on its way out does not count.
    template<typename W = QWidget>
    W* find(const QString& name) const
    {
        for (W* widget : shown.window.findChildren<W*>(name)) {
            if (widget->isVisibleTo(&shown.window))
                return widget;
        }
        return nullptr;
    }

    void tap(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        // Clicks go through the window, so the widget must be in view.
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(widget);
                drainEvents();
            }
        }
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        drainEvents();
    }

    FakeConfiguredAgentsService configured;
    ConfiguredAgentsService* configuredService = nullptr; // another service instead of the fake
    FakeConnectedAgentsService connected;
    SnackWindow shown{1000, 800};

private:
    StateContainer _window;
    std::unique_ptr<StateContainer> _scope;
};

inline ConfiguredAgent agentsUiAgent(const QString& actorId, const QString& name, bool canEdit = true)
{
    ConfiguredAgent agent;
    agent.actorId = actorId;
    agent.name = name;
    agent.canEdit = canEdit;
    agent.briefCanEdit = canEdit;
    agent.brief.documentId = QStringLiteral("doc-") + actorId;
    agent.brief.content = QString();
    return agent;
}

} // namespace tolvik::test
