#include "providers/meetings/call_row_join.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QObject>

#include <stdexcept>

namespace tolvik {
namespace {

// Records what a card's join asks of the call surfaces, the meetings client and the trace.
struct CallRowJoinScript
{
    LiveCallJoin outcome = LiveCallJoin::opened;
    bool meetingThrows = false;
    QStringList joinedLive;
    QStringList joinedMeetings;
    std::optional<ChatRoom> liveRoom;
    QList<CallStart> opened;
    QStringList traces; // "message|session|fields"
    int flushes = 0;

    CallRowJoinPorts ports()
    {
        CallRowJoinPorts ports;
        ports.joinLive = [this](QString sessionId,
                                std::function<QCoro::Task<std::optional<ChatRoom>>()> room) -> QCoro::Task<LiveCallJoin> {
            joinedLive.append(sessionId);
            liveRoom = co_await room();
            co_return outcome;
        };
        ports.meeting.join = [this](QString meetingId) -> QCoro::Task<CallSession> {
            joinedMeetings.append(meetingId);
            if (meetingThrows)
                throw std::runtime_error("meeting is over");
            CallSession session;
            session.sessionId = QStringLiteral("meet-s");
            co_return session;
        };
        ports.meeting.openCallSurface = [this](CallStart call) { opened.append(std::move(call)); };
        ports.trace = [this](const QString& message, const QString& sessionId, Json fields) {
            traces.append(message + QLatin1Char('|') + sessionId + QLatin1Char('|') + QString::fromStdString(fields.dump()));
        };
        ports.flushTrace = [this] { ++flushes; };
        return ports;
    }
};

CallRowJoin joinOfCard(Json context, std::optional<QString> sessionId = QStringLiteral("s1"))
{
    CallRowJoin join;
    join.message.id = QStringLiteral("m1");
    join.message.senderId = QStringLiteral("ada");
    join.message.messageType = MessageType::call;
    join.message.roomId = QStringLiteral("room-a");
    join.message.aiContext = std::move(context);
    join.sessionId = std::move(sessionId);
    join.viewerId = QStringLiteral("me");
    join.placeholderRoom = [](const QString& id) {
        ChatRoom room;
        room.id = QStringLiteral("call_") + id;
        return room;
    };
    return join;
}

TEST(CallRowJoin, ALiveJoinThatDoesNotOpenFlushesTheTraceAndSaysWhy)
{
    struct Case
    {
        LiveCallJoin outcome;
        std::optional<QString> told;
        int flushes;
    };
    for (const Case& c : QList<Case>{{LiveCallJoin::opened, std::nullopt, 0},
                                     {LiveCallJoin::notFound, QStringLiteral("Call session not found"), 1},
                                     {LiveCallJoin::failed, QStringLiteral("Could not join the call"), 1}}) {
        CallRowJoinScript script;
        script.outcome = c.outcome;
        QObject view;
        const std::optional<QString> told
            = test::waitForTask(joinCallRowCall(script.ports(), joinOfCard(Json{{"call_session_id", "s1"}}), &view));
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(script.flushes, c.flushes);
        EXPECT_EQ(script.joinedLive, QStringList{QStringLiteral("s1")});
        ASSERT_TRUE(script.liveRoom);
        EXPECT_EQ(script.liveRoom->id, QStringLiteral("call_s1")) << "no card room: the call's placeholder";
    }
}

TEST(CallRowJoin, WithoutASessionOrAUserNothingIsJoined)
{
    CallRowJoinScript script;
    QObject view;
    CallRowJoin signedOut = joinOfCard(Json::object());
    signedOut.viewerId.reset();
    for (CallRowJoin join : {joinOfCard(Json::object(), std::nullopt), signedOut}) {
        EXPECT_EQ(test::waitForTask(joinCallRowCall(script.ports(), std::move(join), &view)),
                  QStringLiteral("Cannot join: session not found"));
    }
    EXPECT_TRUE(script.joinedLive.isEmpty());
}

TEST(CallRowJoin, AScheduledMeetingJoinsThroughTheMeetingsClientAndOpensAVideoCall)
{
    const Json meeting{{"kind", "meeting"}, {"scheduled_call_id", "sc-1"}};
    CallRowJoinScript script;
    QObject view;
    EXPECT_EQ(test::waitForTask(joinCallRowCall(script.ports(), joinOfCard(meeting, std::nullopt), &view)), std::nullopt);
    EXPECT_EQ(script.joinedMeetings, QStringList{QStringLiteral("sc-1")});
    EXPECT_TRUE(script.joinedLive.isEmpty());
    ASSERT_EQ(script.opened.size(), 1);
    EXPECT_TRUE(script.opened[0].video);
    EXPECT_EQ(script.opened[0].sessionId, QStringLiteral("meet-s"));
    EXPECT_EQ(script.opened[0].room.id, QStringLiteral("call_meet-s")) << "the joined session's placeholder room";

    CallRowJoinScript failing;
    failing.meetingThrows = true;
    EXPECT_EQ(test::waitForTask(joinCallRowCall(failing.ports(), joinOfCard(meeting), &view)),
              QStringLiteral("Failed to join the call: meeting is over"));
    EXPECT_TRUE(failing.opened.isEmpty());
    EXPECT_EQ(failing.flushes, 1);
    ASSERT_EQ(failing.traces.size(), 1);
    EXPECT_EQ(failing.traces[0], QStringLiteral("join failed|s1|{\"detail\":\"meeting is over\"}"));
}

TEST(CallRowJoin, ThePressIsTracedWithWhetherAJoinRuns)
{
    CallRowJoinScript script;
    traceCallRowJoinPress(script.ports(), QStringLiteral("s1"), true);
    ASSERT_EQ(script.traces.size(), 1);
    EXPECT_EQ(script.traces[0], QStringLiteral("user pressed join on the call row|s1|{\"in_flight\":true}"));
}

} // namespace
} // namespace tolvik
