#include "models/agent_turns/composer_stop_targets.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kStopNow = Instant::fromSeconds(1'800'000'000);

ChatMessage stopTargetReply(const char* id, std::optional<AgentGenerationStatus> status, const char* runId,
                            const char* requester = nullptr, qint64 ageSeconds = 10)
{
    ChatMessage m;
    m.id = QString::fromUtf8(id);
    m.senderName = QStringLiteral("Wendo");
    m.actorKind = QStringLiteral("agent");
    m.generationStatus = status;
    m.createdAt = kStopNow.plusMicros(-ageSeconds * 1'000'000);
    Json agent = Json::object();
    if (runId)
        agent["run_id"] = runId;
    if (requester)
        agent["requester_user_id"] = requester;
    m.aiContext = Json{{"agent", agent}};
    return m;
}

} // namespace

TEST(ComposerStopTargets, PicksTheViewersRunAndOffersStopAllForOthers)
{
    const auto streaming = AgentGenerationStatus::streaming;
    const auto queued = AgentGenerationStatus::queued;
    const QString room = QStringLiteral("r1");
    const StoppableRun mine{QStringLiteral("Wendo"), QStringLiteral("run-1")};
    struct Case
    {
        const char* name;
        QList<ChatMessage> messages;
        int pendingTurns;
        ComposerStopTargets expected;
    };
    const Case cases[] = {
        {"nothing running", {stopTargetReply("a", std::nullopt, "run-0")}, 0, {}},
        {"one own streaming run", {stopTargetReply("a", streaming, "run-1", "me")}, 0, {mine, std::nullopt}},
        {"a run nobody asked for is the viewer's to stop", {stopTargetReply("a", queued, "run-1")}, 0,
         {mine, std::nullopt}},
        {"someone else's run only: stop all", {stopTargetReply("a", streaming, "run-1", "ann")}, 0,
         {std::nullopt, room}},
        {"a stale run does not count", {stopTargetReply("a", streaming, "run-1", "me", 301)}, 0, {}},
        {"a reply without a run id cannot be stopped alone", {stopTargetReply("a", streaming, "")}, 0,
         {std::nullopt, room}},
        {"two runs: the first is named, the room offered",
         {stopTargetReply("a", streaming, "run-1", "me"), stopTargetReply("b", queued, "run-2", "me")},
         0,
         {mine, room}},
        {"an expected reply besides the run", {stopTargetReply("a", streaming, "run-1", "me")}, 1, {mine, room}},
        {"only expected replies", {}, 2, {std::nullopt, room}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(composerStopTargets(room, c.messages, QStringLiteral("me"), c.pendingTurns, kStopNow), c.expected)
            << c.name;
    }
}

} // namespace tolvik
