#pragma once

#include "models/agent_turns/agent_budget_notice.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json_fwd.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// The latest AI budget notice per room id.
using AgentBudgetState = QMap<QString, AgentBudgetNotice>;

class AgentBudgetNotifier final : public StateNotifier<AgentBudgetState>
{
public:
    AgentBudgetNotifier() : StateNotifier(AgentBudgetState{}) {}

    // A "chat.agent.budget" event: its notice replaces the room's.
    void apply(const QString& roomId, const Json& data);
    // A "chat.agent.turn" event: an accepted turn of the user's own message
    // lifts the room's blocking notice.
    void applyTurn(const QString& roomId, const Json& data, const std::optional<QString>& userId,
                   const QHash<QString, QList<ChatMessage>>& messagesByRoom);
    void clear() { setState(AgentBudgetState{}); }
};

// Follows the inbox router's budget and turn streams for the life of the
// notifier (defined in providers/chat/threads/agent_turn_providers.cpp).
extern const Provider<AgentBudgetNotifier> agentBudgetProvider;

} // namespace tolvik
