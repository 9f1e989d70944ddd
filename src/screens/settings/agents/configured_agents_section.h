#pragma once

#include "models/agents/configured_agent.h"
#include "screens/settings/agents/configured_agent_card.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;
struct AgentWorkspace;
struct ConfiguredAgentsState;

// The agents of the state the block lists: personal ones, and workspace ones
// of the active workspace or one of its groups; none when the state belongs
// to another user (or to nobody).
QList<ConfiguredAgent> visibleConfiguredAgents(const ConfiguredAgentsState& state, const std::optional<QString>& userId,
                                               const AgentWorkspace& workspace);
// The workspace itself ("Workspace" without a name), then its groups.
QList<AgentSeatOption> agentSeatOptions(const AgentWorkspace& workspace);

// "YOUR AGENTS": the user's configured agents, one open at a time, their
// creation, and the linked agent opened (and scrolled to) once. Takes no
// space without the phase 3 feature.
class ConfiguredAgentsSection : public QWidget
{
public:
    struct Options
    {
        std::optional<QString> agentId; // the linked agent
        QScrollArea* scrollArea = nullptr; // the page that scrolls to the linked agent
    };

    ConfiguredAgentsSection(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~ConfiguredAgentsSection() override;

    bool isShown() const { return _body != nullptr; }
    const std::optional<QString>& expandedId() const { return _expanded; }
    const std::optional<QString>& focusId() const { return _focus; }
    ConfiguredAgentCard* card(const QString& actorId) const { return _cards.value(actorId); }
    AppButton* newAgentButton() const { return _newAgent; }

    void toggle(const QString& actorId);
    [[nodiscard]] QCoro::Task<void> create(ConfiguredAgentKind kind);
    [[nodiscard]] QCoro::Task<void> retryCreate();

private:
    void render();
    void renderBody();
    void hydrate();
    void openLinkedAgent(const QList<ConfiguredAgent>& visible);
    void opened(const QString& actorId);

    StateContainer* _state;
    Options _options;
    QVBoxLayout* _outer = nullptr;
    QWidget* _body = nullptr;
    AppButton* _newAgent = nullptr;
    QHash<QString, QPointer<ConfiguredAgentCard>> _cards;
    std::optional<QString> _expanded;
    std::optional<QString> _focus;
    bool _linkedOpened = false;
    std::optional<std::optional<QString>> _hydratedFor; // the workspace id last hydrated
};

} // namespace tolvik
