#pragma once

#include <QString>

class QObject;

namespace tolvik::devbackend {

class ChatService;
class EventHub;
class Store;
struct ApiContext;

// The demo workspace's scripted agent. A message that mentions it gets a
// "chat.agent.turn" "accepted" on the sender's inbox, then a reply that is
// rewritten while it "streams" (steps, to-do items, progress) and completes,
// then "finished". A message saying "decline" is declined as "unavailable".
// Time comes from Scheduler::instance(), so tests drive it with a fake clock.
// The agent is noted in the store, so a start over the same data (a restarted server) scripts it
// again with scriptKeptDemoAgents.
void scriptDemoAgent(Store& store, ChatService& chat, EventHub& hub, QObject* owner, const QString& agentId);
void scriptKeptDemoAgents(Store& store, ChatService& chat, EventHub& hub, QObject* owner);

// Cancels the room's queued and streaming agent replies; answers how many.
int stopDemoAgentRuns(ApiContext& context, const QString& roomId, const QString& userId);
// Starts a failed scripted run again on the same reply; false when the run is unknown or not failed.
bool retryDemoAgentRun(ApiContext& context, const QString& runId, const QString& userId);

} // namespace tolvik::devbackend
