#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

class QObject;

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

class ChatService;
class EventHub;
class Store;
struct ApiContext;

// The demo workspace's scripted agent. A message that mentions it gets a
// "chat.agent.turn" "accepted" on the sender's inbox, then a reply that is
// rewritten while it "streams" (steps, to-do items, progress) and completes,
// then "finished". A message saying "decline" is declined as "unavailable".
// Time comes from Scheduler::instance(), so tests drive it with a fake clock.
void scriptDemoAgent(Store& store, ChatService& chat, EventHub& hub, QObject* owner, const QString& agentId);

// Every user's own assistant, scripted the same way: a message of its owner that mentions it,
// or any message of its owner in its home room, gets the same frames, with an answer built
// from the room's workspace tasks that grows over the steps.
void scriptOwnAssistants(Store& store, ChatService& chat, EventHub& hub, QObject* owner);

// The account of a user's own assistant, made on first use of the assistant home.
QString standInAssistantEmail(const QString& userId);

// The demo workspace's scripted agent's account.
QString demoAgentEmail();

// Ends the scripted replies (Scout's and the assistants') a stopped stand-in left "queued" or "streaming" (their script died
// with it): each becomes "failed" with an "interrupted" error its requester may retry, every
// member of its room gets the update and the requester's clients hear the turn "finished".
// Run on start, before anything can drive a reply again. Answers how many it ended.
int endInterruptedDemoAgentRuns(Store& store, EventHub& hub);

// Cancels the room's queued and streaming agent replies; answers how many.
int stopDemoAgentRuns(ApiContext& context, const QString& roomId, const QString& userId);
// An agent reply that waited on an approval goes on once it is answered: it streams again at once,
// an agent message in its room says who answered and how ("ai_context.approval_outcome"), and a step
// later the reply completes and the requester hears the turn "finished". `choice` is the label of
// the button answered; nothing happens to a reply that was not waiting.
void resumeAgentReplyAfterAnswer(ApiContext& context, Json reply, const Json& decision, const QString& choice);
// Starts a failed scripted run again on the same reply; false when the run is unknown or not failed.
bool retryDemoAgentRun(ApiContext& context, const QString& runId, const QString& userId);

} // namespace tolvik::devbackend
