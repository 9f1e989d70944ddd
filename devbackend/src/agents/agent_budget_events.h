#pragma once

#include <QString>

#include <optional>

namespace tolvik::devbackend {

class ChatService;
class EventHub;
class Store;

// The share of this month's personal AI budget a user has used, in percent
// (meta "ai_budget:<uid>"); none when never set, which reads as unused.
void standInSetPersonalAiBudget(Store& store, const QString& userId, std::optional<double> usedPercent);

// Asked before an agent answers `userId`'s message in `roomId`. Publishes
// "chat.agent.budget" on the user's inbox for the room when a budget is near
// or used up: a workspace notice (blocked) when the room's workspace has hit
// its AI limit or the server's ceiling, else a personal notice from 80 % on
// (blocked from 100 %). Answers whether the message must go unanswered.
bool standInAgentBudgetBlocks(Store& store, ChatService* chat, EventHub& hub, const QString& userId, const QString& roomId);

} // namespace tolvik::devbackend
