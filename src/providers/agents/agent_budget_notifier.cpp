#include "providers/agents/agent_budget_notifier.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

namespace tolvik {

void AgentBudgetNotifier::apply(const QString& roomId, const Json& data)
{
    if (roomId.isEmpty())
        return;
    const std::optional<AgentBudgetNotice> notice = AgentBudgetNotice::fromEvent(data);
    if (!notice)
        return;
    AgentBudgetState next = state();
    next.insert(roomId, *notice);
    setState(std::move(next));
}

void AgentBudgetNotifier::applyTurn(const QString& roomId, const Json& data, const std::optional<QString>& userId,
                                    const QHash<QString, QList<ChatMessage>>& messagesByRoom)
{
    if (!data.is_object())
        return;
    const auto turnState = data.find("state");
    if (turnState == data.end() || !turnState->is_string() || turnState->get<std::string>() != "accepted")
        return;
    const auto notice = state().find(roomId);
    if (notice == state().end() || !notice->blocked() || !userId)
        return;
    const auto trigger = data.find("trigger_message_id");
    if (trigger == data.end() || !trigger->is_string())
        return;
    const QString triggerId = QString::fromStdString(trigger->get<std::string>());
    for (const ChatMessage& message : messagesByRoom.value(roomId)) {
        if (message.id != triggerId)
            continue;
        if (message.senderId == *userId) {
            AgentBudgetState next = state();
            next.remove(roomId);
            setState(std::move(next));
        }
        return;
    }
}

} // namespace tolvik
