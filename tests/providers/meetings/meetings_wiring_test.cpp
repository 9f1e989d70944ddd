#include "providers/meetings/meetings_notifier.h"
#include "providers/state/state_container.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "services/session/session_scheduled_meetings.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {

// The window's meetings and the "meet/" code join speak as whoever is signed in now, and a
// sign-out leaves a fresh, empty holder and joins that fail without a request.
TEST(MeetingsWiring, MeetingsAndCodeJoinsFollowTheSignedInAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    SessionScheduledMeetings meetings(window.host());
    EXPECT_EQ(ScheduledMeetings::installed(), &meetings);
    EXPECT_THROW(test::waitForTask(meetings.joinScheduledMeetingByCode(QStringLiteral("abc-defg-hij"))),
                 CommandRefusal);

    AccountSession& session = window.signIn(ada);
    const QString roomId = process.backend()->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(),
                                                         ada.account().userId, {ada.account().userId});
    ScheduledCallDraft draft;
    draft.roomId = roomId;
    draft.start = process.clock().now().plusMillis(3600'000);
    draft.title = QStringLiteral("Planning");
    const ScheduledCall booked = test::waitForTask(ScheduledCallService::of(session).createScheduledCall(draft));
    EXPECT_EQ(booked.participants, QStringList{ada.account().userId}) << "the session's user is among the participants";

    MeetingsNotifier& shown = window.state().read(meetingsProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return shown.state().upcoming.size() == 1; }))
        << process.backend()->requestsTo(QStringLiteral("/api/v1/scheduled-calls/upcoming/meetings"), "GET").size() << " "
        << shown.state().error.value_or(QString()).toStdString();
    EXPECT_EQ(shown.state().upcoming[0].id, booked.id);

    ASSERT_TRUE(booked.meetingCode);
    const CallSession joined = test::waitForTask(meetings.joinScheduledMeetingByCode(*booked.meetingCode));
    ASSERT_TRUE(joined.media);
    EXPECT_EQ(joined.media->identity, ada.account().userId);
    EXPECT_EQ(joined.callTitle, QStringLiteral("Planning"));

    window.signOut();
    EXPECT_TRUE(window.state().read(meetingsProvider).state().upcoming.isEmpty());
    const qsizetype joins = process.backend()->requestsTo(
        QStringLiteral("/api/v1/scheduled-calls/meetings/") + *booked.meetingCode + QStringLiteral("/join"), "POST").size();
    EXPECT_THROW(test::waitForTask(meetings.joinScheduledMeetingByCode(*booked.meetingCode)), CommandRefusal);
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/scheduled-calls/meetings/") + *booked.meetingCode
                                                + QStringLiteral("/join"), "POST").size(),
              joins);
}

} // namespace tolvik
