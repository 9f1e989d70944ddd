#include "core/calendar/meeting_proposal.h"
#include "core/calendar/scheduling_labels.h"
#include "models/calendar/availability.h"
#include "models/calendar/meeting_invite.h"
#include "models/calendar/scheduling_records.h"
#include "models/calendar/working_hours.h"
#include "models/chat/messages/chat_message.h"

#include "utils/time/iso_time.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant schedulingLocalMidnight(int year, int month, int day)
{
    return *instantFromDateTime(QDateTime(QDate(year, month, day), QTime(0, 0)));
}

TEST(SchedulingQuery, CacheKeysNormalisePeopleAndKeepAHalfWindowUnsent)
{
    const Instant monday = schedulingLocalMidnight(2000, 3, 6);
    const struct
    {
        QStringList ids;
        QStringList emails;
        QString key;
    } cases[] = {
        {{"u2", "u1", "u1"}, {}, "u1,u2||30|2000-03-06|7|||"},
        {{}, {"Ann@X.io"}, "|ann@x.io|30|2000-03-06|7|||"},
        {{}, {"b@x.io", "B@X.IO", "a@x.io"}, "|a@x.io,b@x.io|30|2000-03-06|7|||"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvailabilityQuery(monday, c.ids, c.emails).cacheKey(), c.key) << c.key.toStdString();

    AvailabilityQuery half(monday, {"u1"}, {}, 30, 7, std::nullopt, monday);
    EXPECT_TRUE(half.cacheKey().endsWith(QLatin1Char('|') + formatWireTime(monday) + QLatin1Char('|')));
    EXPECT_FALSE(half.queryParameters().contains("window_start"));
    EXPECT_EQ(AvailabilityQuery(monday, {"a", "b"}, {}), AvailabilityQuery(monday, {"b", "a"}, {}));
}

TEST(SchedulingInvites, ReadLenientlyAndOnlyFromLists)
{
    const Json list = Json::parse(R"([
        {"email": "ann@x.io", "state": "bounced", "reason": "  mailbox full ", "updated_at": "2030-01-07T09:00:00"},
        {"email": "bo@x.io", "state": "delivered", "reason": "   ", "method": "cancel", "user_id": "u2"},
        "skip", 4
    ])");
    const std::optional<QList<MeetingInvite>> invites = MeetingInvite::listFromJson(list);
    ASSERT_TRUE(invites);
    ASSERT_EQ(invites->size(), 2);
    EXPECT_EQ(invites->at(0).state, InviteState::bounced);
    EXPECT_EQ(invites->at(0).method, QStringLiteral("request"));
    EXPECT_EQ(invites->at(0).reason, QStringLiteral("mailbox full"));
    // A time without a zone is the server's UTC.
    EXPECT_EQ(invites->at(0).updatedAt, parseIsoStrict(QStringLiteral("2030-01-07T09:00:00Z")));
    EXPECT_EQ(invites->at(1).state, InviteState::queued);
    EXPECT_EQ(invites->at(1).reason, std::nullopt);
    EXPECT_EQ(invites->at(1).method, QStringLiteral("cancel"));
    EXPECT_EQ(invites->at(1).userId, QStringLiteral("u2"));
    EXPECT_EQ(MeetingInvite::listFromJson(Json::object()), std::nullopt);
}

TEST(SchedulingProposalCard, FallsBackForBlankTitlesAndMissingLengths)
{
    ChatMessage message;
    message.metadata = Json{{"system_event", "meeting_proposal"},
                            {"proposal_id", "p1"},
                            {"title", "   "},
                            {"window_start", "2030-01-07T09:00:00Z"},
                            {"window_end", "2030-01-08T09:00:00"}};
    const std::optional<MeetingProposalCardData> card = MeetingProposalCardData::fromMessage(message);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Meeting"));
    EXPECT_EQ(card->durationMinutes, 30);
    EXPECT_EQ(card->windowEnd, parseIsoStrict(QStringLiteral("2030-01-08T09:00:00Z")));

    Json titled = *message.metadata;
    titled["title"] = " Sync ";
    EXPECT_EQ(MeetingProposalCardData::fromMetadata(titled)->title, QStringLiteral(" Sync ")) << "kept as written";
    message.isDeleted = true;
    EXPECT_FALSE(MeetingProposalCardData::fromMessage(message));
    Json other = titled;
    other["system_event"] = "meeting_booked";
    EXPECT_FALSE(MeetingProposalCardData::fromMetadata(other));
    Json unreadable = titled;
    unreadable["window_start"] = "next week";
    EXPECT_FALSE(MeetingProposalCardData::fromMetadata(unreadable));
}

TEST(SchedulingDays, CalendarDatesAreLenientAndSourcesRoundTrip)
{
    const struct
    {
        const char* date;
        QDate expected;
    } cases[] = {
        {"2026-03-05", QDate(2026, 3, 5)},
        {"2026-03-xx", QDate(2026, 3, 1)},
        {"20260305", QDate(1970, 1, 1)},
        {"2026-02-30", QDate(2026, 3, 2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvailabilityDay::fromJson(Json{{"date", c.date}}).calendarDate(), c.expected) << c.date;
    EXPECT_TRUE(AvailabilityDay::fromJson(Json::object()).working);

    const AvailabilityPerson person = AvailabilityPerson::fromJson(Json{{"key", "u1"}, {"source", "tolvik"}});
    EXPECT_EQ(person.source, AvailabilitySource::brisko);
    EXPECT_EQ(person.toJson()["source"], "brisko");
    EXPECT_EQ(Availability::fromJson(Json::object()).timezone, QStringLiteral("UTC"));
}

TEST(SchedulingBookingPage, DefaultsOnlyWhatIsAbsent)
{
    const BookingPageSettings absent = BookingPageSettings::fromJson(Json::object());
    EXPECT_EQ(absent.durations, QList<int>{30});
    EXPECT_EQ(absent.minNoticeMinutes, 60);
    EXPECT_EQ(absent.horizonDays, 14);
    EXPECT_TRUE(BookingPageSettings::fromJson(Json{{"durations", Json::array()}}).durations.isEmpty());
    EXPECT_EQ(BookingPageSettings::fromJson(Json{{"durations", Json::array({45.7, "x", 60})}}).durations,
              (QList<int>{45, 60}));
}

TEST(SchedulingWorkingHours, ParseAcceptsOnlyWholeValidWeeks)
{
    const auto hours = [](Json days, const char* start, const char* end) {
        return WorkingHours::tryParse(Json{{"days", std::move(days)}, {"start", start}, {"end", end}});
    };
    EXPECT_EQ(hours(Json::array({3, 1, 3}), "08:30", "17:00"), (WorkingHours{{1, 3}, "08:30", "17:00"}));
    EXPECT_EQ(hours(Json::array({1}), "09:00", "23:59")->end, QStringLiteral("23:59"));
    EXPECT_FALSE(hours(Json::array({1, 8}), "09:00", "17:00"));
    EXPECT_FALSE(hours(Json::array(), "09:00", "17:00"));
    EXPECT_FALSE(hours(Json::array({1.5}), "09:00", "17:00"));
    EXPECT_FALSE(hours(Json::array({1}), "9:00", "17:00"));
    EXPECT_FALSE(hours(Json::array({1}), "24:00", "17:00"));
    EXPECT_FALSE(hours(Json::array({1}), "18:00", "09:00"));
    EXPECT_FALSE(hours(Json::array({1}), "09:00", "09:00"));
    EXPECT_FALSE(WorkingHours::tryParse(Json("09:00-17:00")));

    EXPECT_EQ(WorkingHours::clockOf(1439), QStringLiteral("23:59"));
    EXPECT_EQ(WorkingHours::clockOf(540), QStringLiteral("09:00"));
    EXPECT_EQ(WorkingHours::minutesOf(QStringLiteral("07:15")), 435);
    EXPECT_EQ(WorkingHours::minutesOf(QStringLiteral("7:15")), std::nullopt);

    // The stored preference: its JSON form, and the default for anything it cannot read.
    const SyncedPreference<WorkingHours>& preference = workingHoursPreference();
    EXPECT_EQ(preference.key(), QStringLiteral("scheduling.working-hours"));
    EXPECT_EQ(WorkingHours{}.toJson().dump(), R"({"days":[1,2,3,4,5],"start":"09:00","end":"18:00"})");
    const Json stored{{"scheduling.working-hours", Json{{"days", Json::array({2})}, {"start", "10:00"}, {"end", "12:00"}}}};
    EXPECT_EQ(preference.read(stored), (WorkingHours{{2}, "10:00", "12:00"}));
    EXPECT_EQ(preference.read(Json{{"scheduling.working-hours", Json{{"days", Json::array({9})}}}}), WorkingHours{});
}

TEST(SchedulingProposalChange, MergeKeepsEarlierFieldsTheLaterEditLeavesUnset)
{
    ProposalChange first;
    first.title = QStringLiteral("Plan");
    ProposalChange later;
    later.durationMinutes = 60;
    const ProposalChange merged = first.merge(later);
    EXPECT_EQ(merged.title, QStringLiteral("Plan"));
    EXPECT_EQ(merged.durationMinutes, 60);
    ProposalChange retitled;
    retitled.title = QStringLiteral("Review");
    EXPECT_EQ(merged.merge(retitled).title, QStringLiteral("Review"));
    EXPECT_EQ(ProposalChange{}.toJson(), Json::object());
}

TEST(SchedulingLabels, DurationsNamesAndInvites)
{
    const struct
    {
        int minutes;
        const char* label;
    } durations[] = {{30, "30 min"}, {60, "1 hr"}, {90, "90 min"}, {120, "2 hr"}, {0, "0 min"}, {45, "45 min"}};
    for (const auto& c : durations)
        EXPECT_EQ(durationLabel(c.minutes), QString::fromUtf8(c.label)) << c.minutes;
    EXPECT_EQ(joinNames({}), QString());
    EXPECT_EQ(joinNames({"Ann"}), QStringLiteral("Ann"));
    EXPECT_EQ(joinNames({"Ann", "Bo"}), QStringLiteral("Ann and Bo"));
    EXPECT_EQ(joinNames({"Ann", "Bo", "Cy"}), QStringLiteral("Ann, Bo and Cy"));
    EXPECT_EQ(invitesSentLabel(2), QStringLiteral("ICS invites emailed to all 2 attendees, you included."));
    EXPECT_EQ(invitesSentLabel(1), QStringLiteral("An ICS invite was emailed to you."));
    EXPECT_EQ(invitesSentLabel(0), QStringLiteral("An ICS invite was emailed to you."));
}

TEST(SchedulingLabels, RangesPickTheirFormFromWhatTheDatesShare)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString dash = QStringLiteral(" \u2013 ");
    EXPECT_EQ(rangeLabel(QDate(2026, 3, 5), QDate(2026, 3, 5)), QStringLiteral("Mar 5, 2026"));
    EXPECT_EQ(rangeLabel(QDate(2026, 3, 5), QDate(2026, 3, 9)), QStringLiteral("Mar 5") + dash + QStringLiteral("9, 2026"));
    EXPECT_EQ(rangeLabel(QDate(2026, 2, 28), QDate(2026, 3, 1)),
              QStringLiteral("Feb 28") + dash + QStringLiteral("Mar 1, 2026"));
    EXPECT_EQ(rangeLabel(QDate(2025, 12, 29), QDate(2026, 1, 2)),
              QStringLiteral("Dec 29, 2025") + dash + QStringLiteral("Jan 2, 2026"));
    EXPECT_EQ(weekdayLabel(QDate(2026, 3, 5)), QStringLiteral("Thu"));
    // 23:30 UTC on a Thursday: its own weekday whatever the local zone.
    EXPECT_EQ(weekdayLabel(*parseIsoStrict(QStringLiteral("2026-03-05T23:30:00Z"))), QStringLiteral("Thu"));
    QLocale::setDefault(QLocale::system());
}

} // namespace
} // namespace tolvik
