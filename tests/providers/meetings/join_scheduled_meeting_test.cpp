#include "providers/meetings/join_scheduled_meeting.h"

#include "services/meetings/scheduled_call_service.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"

#include <QObject>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct JoinRecord
{
    QStringList joined;
    QList<CallStart> opened;
    QStringList snacks;
    Completer<CallSession> answer;

    ScheduledMeetingJoinPorts ports()
    {
        ScheduledMeetingJoinPorts made;
        made.join = [this](QString id) {
            joined.append(id);
            return answer.task();
        };
        made.openCallSurface = [this](CallStart call) { opened.append(call); };
        made.showSnackBar = [this](const QString& text) { snacks.append(text); };
        return made;
    }
};

CallSession joinedSession()
{
    CallSession session;
    session.sessionId = QStringLiteral("s1");
    session.media = CallMediaCredentials{QStringLiteral("wss://m"), QStringLiteral("r"), QStringLiteral("t"),
                                         QStringLiteral("me")};
    return session;
}

TEST(JoinScheduledMeeting, OpensTheVideoCallInTheRoomOnlyWithARoom)
{
    QObject view;
    JoinRecord record;
    ChatRoom room;
    room.id = QStringLiteral("r1");
    auto joining = joinScheduledMeeting(&view, room, QStringLiteral("m1"), record.ports());
    record.answer.complete(joinedSession());
    test::waitForTask(std::move(joining));
    ASSERT_EQ(record.opened.size(), 1);
    EXPECT_TRUE(record.opened[0].video);
    EXPECT_EQ(record.opened[0].room.id, QStringLiteral("r1"));
    EXPECT_EQ(record.opened[0].sessionId, QStringLiteral("s1"));
    EXPECT_TRUE(record.opened[0].participants.isEmpty());
    EXPECT_EQ(CallMediaCredentials::tryParse(record.opened[0].mediaCredentials), joinedSession().media);

    JoinRecord roomless;
    auto alone = joinScheduledMeeting(&view, std::nullopt, QStringLiteral("m2"), roomless.ports());
    roomless.answer.complete(joinedSession());
    test::waitForTask(std::move(alone));
    EXPECT_EQ(roomless.joined, QStringList{"m2"});
    EXPECT_TRUE(roomless.opened.isEmpty());
}

TEST(JoinScheduledMeeting, AFailureIsToldOnlyWhileTheViewLives)
{
    JoinRecord shown;
    auto view = std::make_unique<QObject>();
    auto failing = joinScheduledMeeting(view.get(), std::nullopt, QStringLiteral("m1"), shown.ports());
    shown.answer.fail(CommandRefusal(BackendError::of(std::nullopt, QString(), QStringLiteral("This meeting is over"))));
    test::waitForTask(std::move(failing));
    EXPECT_EQ(shown.snacks, QStringList{"Error joining meeting: Exception: This meeting is over"});

    JoinRecord closed;
    ChatRoom room;
    room.id = QStringLiteral("r1");
    auto late = joinScheduledMeeting(view.get(), room, QStringLiteral("m1"), closed.ports());
    view.reset();
    closed.answer.fail(CommandRefusal(BackendError::of(std::nullopt, QString(), QStringLiteral("nope"))));
    test::waitForTask(std::move(late));
    EXPECT_TRUE(closed.snacks.isEmpty());
    EXPECT_TRUE(closed.opened.isEmpty());
}

} // namespace
} // namespace tolvik
