#include "providers/meetings/call_row_join.h"
#include "providers/meetings/meeting_invitations.h"
#include "providers/state/state_container.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <QObject>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ScheduledCall meetingDetailsReadsBook(test::TestProcessContext& process, AccountSession& session,
                                      const QString& userId)
{
    const QString roomId = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(),
                                                         userId, {userId});
    ScheduledCallDraft draft;
    draft.roomId = roomId;
    draft.start = process.clock().now().plusMillis(3600'000);
    draft.title = QStringLiteral("Planning");
    return test::waitForTask(ScheduledCallService::of(session).createScheduledCall(draft));
}

// A meeting the window does not hold is read as the window's own account, never another sign-in.
TEST(MeetingDetailsReads, AMeetingIsReadThroughTheWindowsOwnAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bo(process, process.account(QStringLiteral("bo@example.com")));
    test::TestWindow adaWindow(process);
    test::TestWindow boWindow(process);
    AccountSession& adaSession = adaWindow.signIn(ada);
    boWindow.signIn(bo);
    const ScheduledCall booked = meetingDetailsReadsBook(process, adaSession, ada.account().userId);

    process.backend()->clearRequestLog();
    const std::optional<ScheduledCall> read
        = test::waitForTask(readMeetingById(&adaWindow.state(), booked.id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, QStringLiteral("Planning"));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/scheduled-calls/") + booked.id, "GET").size(), 1);
    // Bo's window asks as Bo, who is not in the meeting's room: nothing comes back for him.
    EXPECT_EQ(test::waitForTask(readMeetingById(&boWindow.state(), booked.id)), std::nullopt);

    // Signed out, nothing is asked and nothing comes back.
    adaWindow.signOut();
    process.backend()->clearRequestLog();
    EXPECT_EQ(test::waitForTask(readMeetingById(&adaWindow.state(), booked.id)), std::nullopt);
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/scheduled-calls/") + booked.id, "GET").isEmpty());
}

// The details' and rows' join of a started meeting with a code sends one join request.
TEST(MeetingDetailsReads, JoiningAStartedMeetingWithACodeSendsOneJoin)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);
    const ScheduledCall booked = meetingDetailsReadsBook(process, session, ada.account().userId);
    ASSERT_TRUE(booked.meetingCode);
    (void)test::waitForTask(ScheduledCallService::of(session).startScheduledCall(booked.id));

    process.backend()->clearRequestLog();
    ScheduledMeetingJoinPorts ports = callRowJoinPortsOf(window.state()).meeting;
    QList<CallStart> opened;
    ports.openCallSurface = [&opened](CallStart call) { opened.append(std::move(call)); };
    ChatRoom room;
    room.id = *booked.chatRoomId;
    QObject view;
    test::waitForTask(joinScheduledMeeting(&view, room, booked.id, ports));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().video);
    int posts = 0;
    for (const devbackend::HttpRequest& request : process.backend()->requestLog())
        posts += request.method == "POST" && request.path.endsWith(QStringLiteral("/join")) ? 1 : 0;
    EXPECT_EQ(posts, 1);
}

} // namespace
} // namespace tolvik
