#include "providers/meetings/meeting_view_rules.h"

#include "utils/time/local_zone.h"

#include <QLocale>
#include <QTimeZone>

#include <limits>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// 2024-05-01, in UTC so that local times read as written.
constexpr qint64 kMay1 = 1714521600;

Instant at(int hour, int minute, int dayOffset = 0)
{
    return Instant::fromSeconds(kMay1 + dayOffset * 86400 + hour * 3600 + minute * 60);
}

class MeetingViewRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        setLocalTimeZoneForTesting(QTimeZone::utc());
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        setLocalTimeZoneForTesting(QTimeZone());
    }
    static ScheduledCall meeting(ScheduledCallStatus status = ScheduledCallStatus::scheduled)
    {
        ScheduledCall call;
        call.id = QStringLiteral("m1");
        call.title = QStringLiteral("Plan");
        call.status = status;
        call.scheduledStart = at(14, 0);
        call.createdBy = QStringLiteral("ana");
        return call;
    }
};

TEST_F(MeetingViewRulesTest, TimeRangesReadTheClockAndTheLength)
{
    struct Case
    {
        Instant start;
        std::optional<Instant> end;
        bool started;
        const char* expected;
    };
    const Case cases[] = {
        {at(14, 0), at(15, 30), false, "2:00 PM – 3:30 PM · 90 min"},
        {at(9, 0), at(11, 0), false, "9:00 AM – 11:00 AM · 2 hr"},
        {at(10, 5), std::nullopt, true, "10:05 AM · now"},
        {at(10, 5), std::nullopt, false, "10:05 AM"},
        {at(0, 0), std::nullopt, false, "12:00 AM"},
        {at(12, 0), at(12, 0), false, "12:00 PM – 12:00 PM · 0 min"},
        {at(23, 30), at(0, 30, 1), false, "11:30 PM – 12:30 AM · 1 hr"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meetingTimeRange(c.start, c.end, c.started), QString::fromUtf8(c.expected)) << c.expected;
}

TEST_F(MeetingViewRulesTest, TheTimeLineJoinsTheDayAndTheRange)
{
    ScheduledCall call = meeting();
    call.scheduledEndAt = at(15, 30);
    EXPECT_EQ(meetingDetailsTimeLine(call, at(10, 0)), QStringLiteral("Today, 2:00 PM – 3:30 PM · 90 min"));
    call.status = ScheduledCallStatus::started;
    call.scheduledEndAt.reset();
    EXPECT_EQ(meetingDetailsTimeLine(call, at(10, 0)), QStringLiteral("Today, 2:00 PM · now"));
}

TEST_F(MeetingViewRulesTest, EndedMeetingsOfferOnlyWhatStillMakesSense)
{
    ScheduledCall call = meeting();
    call.meetingLink = QStringLiteral("https://x/meet/abc");
    const Instant now = at(16, 0);
    // Ended an hour ago: only Edit stays, for someone who may edit.
    call.scheduledEndAt = at(15, 0);
    EXPECT_TRUE(meetingHasEnded(call, now));
    EXPECT_EQ(meetingDetailsActions(call, true, true, now), (MeetingDetailsActions{false, false, false, true, false}));
    // Still ahead: everything, Reschedule only with smart scheduling.
    call.scheduledEndAt = at(17, 0);
    EXPECT_EQ(meetingDetailsActions(call, true, true, now), (MeetingDetailsActions{true, true, true, true, true}));
    EXPECT_EQ(meetingDetailsActions(call, true, false, now), (MeetingDetailsActions{true, true, false, true, true}));
    // A viewer who may not edit sees neither Reschedule nor Edit.
    EXPECT_EQ(meetingDetailsActions(call, false, true, now), (MeetingDetailsActions{true, true, false, false, true}));
    // Without an end a scheduled meeting has not ended; a started one never has.
    call.scheduledEndAt.reset();
    EXPECT_FALSE(meetingHasEnded(call, now));
    call.status = ScheduledCallStatus::started;
    call.scheduledEndAt = at(11, 0);
    EXPECT_FALSE(meetingHasEnded(call, now));
    for (const ScheduledCallStatus over :
         {ScheduledCallStatus::cancelled, ScheduledCallStatus::completed, ScheduledCallStatus::missed}) {
        call.status = over;
        EXPECT_TRUE(meetingHasEnded(call, now));
        // May edit needs the scheduled status, so the caller passes false here.
        EXPECT_EQ(meetingDetailsActions(call, false, true, now), MeetingDetailsActions{});
    }
    // A device recording is never joined.
    call = meeting();
    call.source = QStringLiteral("device");
    EXPECT_FALSE(meetingDetailsActions(call, true, true, at(10, 0)).join);
}

TEST_F(MeetingViewRulesTest, ContextLinesNameTheSourceOrTheRoomAndOrganizer)
{
    ScheduledCall call = meeting();
    EXPECT_EQ(meetingContextLine(call, QStringLiteral("Design"), QStringLiteral("You")),
              QStringLiteral("Posted in Design · Scheduled by You"));
    EXPECT_EQ(meetingContextLine(call, std::nullopt, QStringLiteral("Ana")), QStringLiteral("Scheduled by Ana"));
    EXPECT_EQ(meetingContextLine(call, QString(), QStringLiteral("Ana")), QStringLiteral("Scheduled by Ana"));
    call.source = QStringLiteral("device");
    EXPECT_EQ(meetingContextLine(call, QStringLiteral("Design"), QStringLiteral("Ana")),
              QStringLiteral("Posted in Design · Recorded by Ana"));
    call.source = QStringLiteral("google");
    EXPECT_EQ(meetingContextLine(call, QStringLiteral("Design"), QStringLiteral("Ana")),
              QStringLiteral("From your Google Calendar"));
    call.source = QStringLiteral("email");
    EXPECT_EQ(meetingContextLine(call, QStringLiteral("Design"), QStringLiteral("Ana")),
              QStringLiteral("From an emailed invite"));
}

TEST_F(MeetingViewRulesTest, RowsShowJoinRetryAndTheMenuByTheMeetingsState)
{
    using E = MeetingRowEntry;
    const Instant now = at(10, 0);
    ScheduledCall call = meeting();
    call.meetingCode = QStringLiteral("abc");
    call.meetingLink = QStringLiteral("https://x/meet/abc");

    MeetingRowFacts settled;
    settled.mayEdit = true;
    settled.mayReschedule = true;
    settled.roomName = QStringLiteral("Design");
    MeetingRowView view = meetingRowView(call, settled, now);
    EXPECT_TRUE(view.joinShown);
    EXPECT_FALSE(view.joinPrimary);
    EXPECT_EQ(view.subtitle, QStringLiteral("Design"));
    EXPECT_EQ(view.menu, (QList<E>{E::details, E::reschedule, E::edit, E::invite, E::separator, E::cancel}));

    // A local meeting being sent: no Join, no Retry, nothing in the menu.
    ScheduledCall local = meeting();
    local.id = QStringLiteral("local-1");
    MeetingRowFacts pending = settled;
    pending.pending = true;
    view = meetingRowView(local, pending, now);
    EXPECT_FALSE(view.joinShown);
    EXPECT_FALSE(view.retrySchedule);
    EXPECT_TRUE(view.menu.isEmpty());
    // Once failed: Retry and only "Discard meeting".
    MeetingRowFacts failed = settled;
    failed.failed = true;
    view = meetingRowView(local, failed, now);
    EXPECT_TRUE(view.retrySchedule);
    EXPECT_FALSE(view.joinShown);
    EXPECT_EQ(view.menu, QList<E>{E::discard});

    // Started: "Ongoing", no room name, a primary Join; without a code no Join at all.
    call.status = ScheduledCallStatus::started;
    MeetingRowFacts live;
    live.roomName = QStringLiteral("Design");
    view = meetingRowView(call, live, now);
    EXPECT_EQ(view.timeLine, QStringLiteral("Ongoing"));
    EXPECT_TRUE(view.subtitle.isEmpty());
    EXPECT_TRUE(view.live);
    EXPECT_TRUE(view.joinPrimary);
    EXPECT_EQ(view.menu, (QList<E>{E::details, E::invite, E::separator, E::cancel}));
    call.meetingCode.reset();
    EXPECT_FALSE(meetingRowView(call, live, now).joinShown);
    // A device recording never shows Join, whatever its code.
    call.meetingCode = QStringLiteral("abc");
    call.source = QStringLiteral("device");
    EXPECT_FALSE(meetingRowView(call, live, now).joinShown);

    // No link: no "Invite people"; a failed edit adds its own Retry.
    ScheduledCall plain = meeting();
    MeetingRowFacts editFailed;
    editFailed.editFailed = true;
    view = meetingRowView(plain, editFailed, now);
    EXPECT_TRUE(view.retryEdit);
    EXPECT_EQ(view.menu, (QList<E>{E::details, E::separator, E::cancel}));
    EXPECT_EQ(QString(view.timeLine).replace(QChar(0x202F), QLatin1Char(' ')), QStringLiteral("Today · 2:00 PM"));
}

TEST_F(MeetingViewRulesTest, TheNextHalfHourAndTheSuggestionHeights)
{
    const QDate day(2024, 5, 1);
    const auto local = [&day](int hour, int minute, int second = 0) {
        return QDateTime(day, QTime(hour, minute, second), QTimeZone::utc());
    };
    EXPECT_EQ(nextHalfHour(local(10, 0)), local(10, 30));
    EXPECT_EQ(nextHalfHour(local(10, 29, 59)), local(10, 30));
    EXPECT_EQ(nextHalfHour(local(10, 30)), local(11, 0));
    EXPECT_EQ(nextHalfHour(local(23, 45)), QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc()));

    EXPECT_EQ(inviteSuggestionListHeight(100), 86);
    EXPECT_EQ(inviteSuggestionListHeight(200), 138);
    EXPECT_EQ(inviteSuggestionListHeight(1000), 190);
    EXPECT_EQ(inviteSuggestionListHeight(10), 86);
    EXPECT_EQ(inviteSuggestionListHeight(std::numeric_limits<double>::infinity()), 240);
    EXPECT_EQ(inviteSuggestionListHeight(std::numeric_limits<double>::quiet_NaN()), 240);
}

TEST_F(MeetingViewRulesTest, TheFixedRoomLineFollowsTheGuestRules)
{
    EXPECT_EQ(scheduleDialogRoomLine(true, true, false), QStringLiteral("Posted in this chat · everyone invited"));
    EXPECT_EQ(scheduleDialogRoomLine(false, true, true), QStringLiteral("Posted in this chat · members and guests invited"));
    EXPECT_EQ(scheduleDialogRoomLine(false, true, false), QStringLiteral("Posted in this chat · internal members invited"));
    EXPECT_EQ(scheduleDialogRoomLine(false, false, true), QStringLiteral("Posted in this chat · all members invited"));
}

} // namespace
} // namespace tolvik
