#include "screens/meetings/meeting_list_row.h"

#include "meetings_screen_fixture.h"
#include "support/wait_for_task.h"
#include "widgets/calls/call_list_tile.h"
#include "widgets/calls/meeting_date_badge.h"

namespace tolvik {
namespace {

class MeetingListRowTest : public MeetingsScreenTest
{
protected:
    MeetingListRow& row(const ScheduledCall& meeting, MeetingListRowOptions options = {})
    {
        made = std::make_unique<MeetingListRow>(state(), meeting, std::move(options));
        made->setNotice([this](const QString& text, int) { notices.append(text); });
        return *made;
    }
    std::unique_ptr<MeetingListRow> made;
};

TEST_F(MeetingListRowTest, LocalMeetingsShowNothingWhileSentAndRetryWithDiscardOnceFailed)
{
    ScheduledCall local = meetingsTestMeeting("local-1", at(14, 0));
    MeetingsState initial;
    initial.upcoming = {local};
    initial.pendingIds = {local.id};
    state(initial);
    MeetingListRow& shown = row(local);
    EXPECT_EQ(shown.joinButton(), nullptr);
    EXPECT_EQ(shown.tile()->trailing(), nullptr);
    EXPECT_TRUE(shown.menuLabels().isEmpty());
    EXPECT_EQ(shown.tile()->menu(), nullptr);

    // The send fails (signed out here): the meetings state keeps it as failed.
    MeetingRequest request;
    request.localId = local.id;
    request.title = local.title;
    request.start = local.scheduledStart;
    request.roomId = QStringLiteral("r1");
    EXPECT_EQ(test::waitForTask(meetings().scheduleMeeting(request)), std::nullopt);
    ASSERT_TRUE(meetings().state().failedIds.contains(local.id));
    EXPECT_TRUE(shown.view().retrySchedule);
    ASSERT_NE(shown.tile()->trailing(), nullptr);
    EXPECT_NE(shown.tile()->trailing()->findChild<QWidget*>(QStringLiteral("meetingRowRetrySchedule")), nullptr);
    EXPECT_EQ(shown.menuLabels(), QStringList{QStringLiteral("Discard meeting")});
    shown.choose(MeetingRowEntry::discard);
    EXPECT_TRUE(meetings().state().upcoming.isEmpty());
}

TEST_F(MeetingListRowTest, JoinShowsOnlyWithACodeAndIsPrimaryWhileLive)
{
    set([](MeetingsTestInputs& in) { in.rooms = {meetingsTestRoom("r1", "Design")}; });
    ScheduledCall meeting = meetingsTestMeeting("m1", at(14, 0));
    meeting.meetingLink = QStringLiteral("https://x/meet/abc");
    MeetingListRow& shown = row(meeting);
    EXPECT_EQ(shown.joinButton(), nullptr);
    EXPECT_EQ(shown.tile()->inputs().subtitle, QStringLiteral("Design"));
    EXPECT_EQ(shown.menuLabels(), (QStringList{QStringLiteral("Meeting details"), QStringLiteral("Edit meeting"),
                                               QStringLiteral("Invite people"), QString(), QStringLiteral("Cancel meeting")}));

    meeting.status = ScheduledCallStatus::started;
    shown.setMeeting(meeting);
    EXPECT_EQ(shown.joinButton(), nullptr); // started, but no code
    meeting.meetingCode = QStringLiteral("abc");
    shown.setMeeting(meeting);
    ASSERT_NE(shown.joinButton(), nullptr);
    EXPECT_TRUE(shown.joinButton()->isPrimary());
    EXPECT_EQ(shown.tile()->inputs().tone, CallListTone::live);
    EXPECT_TRUE(shown.tile()->inputs().subtitle.isEmpty());
    EXPECT_EQ(shown.tile()->inputs().meta.first().text, QStringLiteral("Ongoing"));

    // One join request; the call opens in the meeting's room record.
    QStringList joins;
    QList<CallStart> opened;
    ScheduledMeetingJoinPorts ports;
    ports.join = [&joins](QString id) -> QCoro::Task<CallSession> {
        joins.append(id);
        CallSession session;
        session.sessionId = QStringLiteral("s9");
        co_return session;
    };
    ports.openCallSurface = [&opened](CallStart call) { opened.append(std::move(call)); };
    shown.setJoinPorts(ports);
    test::waitForTask(shown.join());
    EXPECT_EQ(joins, QStringList{QStringLiteral("m1")});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().room.id, QStringLiteral("r1"));
    EXPECT_EQ(opened.first().room.type, ChatRoomType::meeting);
    EXPECT_EQ(opened.first().room.name, std::optional<QString>(QStringLiteral("Plan m1")));
    EXPECT_TRUE(opened.first().video);
}

TEST_F(MeetingListRowTest, ARefusedCancelSaysSoAndTheMeetingComesBack)
{
    const ScheduledCall meeting = meetingsTestMeeting("m1", at(14, 0));
    MeetingsState initial;
    initial.upcoming = {meeting};
    state(initial);
    // Offered also to a viewer who may not edit it.
    set([](MeetingsTestInputs& in) { in.viewer = QStringLiteral("someone-else"); });
    MeetingListRow& shown = row(meeting);
    EXPECT_EQ(shown.menuLabels(), (QStringList{QStringLiteral("Meeting details"), QString(), QStringLiteral("Cancel meeting")}));
    test::waitForTask(shown.cancel());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Failed to cancel meeting")});
    ASSERT_EQ(meetings().state().upcoming.size(), 1);
    EXPECT_EQ(meetings().state().upcoming.first().id, QStringLiteral("m1"));
}

TEST_F(MeetingListRowTest, InTheScheduleDialogRowsOfferNoEditsAndLeaveBeforeTheyLeadAway)
{
    set([](MeetingsTestInputs& in) {
        in.rooms = {meetingsTestRoom("r1", "Design")};
        in.smartScheduling = true;
    });
    int left = 0;
    MeetingListRowOptions options{true, false, false, [&left] { ++left; }};
    ScheduledCall meeting = meetingsTestMeeting("m1", at(14, 0));
    MeetingListRow& shown = row(meeting, options);
    EXPECT_TRUE(shown.tile()->inputs().subtitle.isEmpty());
    EXPECT_FALSE(shown.tile()->inputs().tappable);
    EXPECT_FALSE(shown.menuLabels().contains(QStringLiteral("Edit meeting")));
    EXPECT_FALSE(shown.menuLabels().contains(QStringLiteral("Reschedule")));
    shown.openDetails();
    EXPECT_EQ(left, 1);

    // The upcoming group keys each row by its meeting.
    ScheduleDialogUpcoming group(state(), [] {});
    group.setMeetings({meeting, meetingsTestMeeting("m2", at(15, 0))});
    ASSERT_EQ(group.rows().size(), 2);
    EXPECT_EQ(group.rows().first()->objectName(), QStringLiteral("dialog-meeting-m1"));
    group.setMeetings({});
    EXPECT_FALSE(group.isVisibleTo(nullptr));
}

TEST_F(MeetingListRowTest, TheUpcomingGroupDrawsNothingWithoutMeetingsAndKeysRowsByMeeting)
{
    MeetingsState initial;
    initial.upcoming = {meetingsTestMeeting("m2", at(15, 0)), meetingsTestMeeting("m1", at(14, 0))};
    state(initial);
    UpcomingMeetingsGroup group(state());
    EXPECT_FALSE(group.isHidden());
    ASSERT_EQ(group.rows().size(), 2);
    EXPECT_EQ(group.rows()[0]->objectName(), QStringLiteral("meeting-m1")); // soonest first
    EXPECT_EQ(group.rows()[1]->objectName(), QStringLiteral("meeting-m2"));

    group.setMeetings({});
    EXPECT_TRUE(group.isHidden()); // not even the header
    EXPECT_TRUE(group.rows().isEmpty());
}

TEST(MeetingDateBadgeTest, ShowsTheMonthUpperCasedOverTheDay)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MeetingDateBadge badge(QDate(2024, 5, 7));
    EXPECT_EQ(badge.size(), QSize(44, 48));
    EXPECT_EQ(badge.monthText(), QStringLiteral("MAY"));
    EXPECT_EQ(badge.dayText(), QStringLiteral("7"));
    badge.setDate(QDate(2024, 12, 31));
    EXPECT_EQ(badge.monthText(), QStringLiteral("DEC"));
    EXPECT_EQ(badge.dayText(), QStringLiteral("31"));
    QLocale::setDefault(QLocale::system());
}

} // namespace
} // namespace tolvik
