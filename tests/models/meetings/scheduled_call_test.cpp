#include "models/meetings/scheduled_call.h"

#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvik {
namespace {

Json scheduledCallTestFull()
{
    return Json{{"id", "m1"},
                {"chat_room_id", "r1"},
                {"title", "Sync"},
                {"scheduled_start_at", "2024-05-01T10:00:00Z"},
                {"scheduled_end_at", "2024-05-01T12:00:00+02:00"},
                {"created_by", "u1"},
                {"participants", Json::array({"u1", 7})},
                {"status", "scheduled"},
                {"meeting_code", "abc-def"},
                {"invited_emails", Json::array({"x@example.com"})},
                {"invites", Json::array({Json{{"email", "x@example.com"}, {"state", "sent"}}, 3})},
                {"people", Json::array({Json{{"email", "x@example.com"}, {"name", "X"}}})},
                {"created_at", "2024-04-30T10:00:00Z"},
                {"updated_at", "2024-04-30T11:00:00Z"}};
}

Json scheduledCallTestWith(std::initializer_list<std::pair<const char*, Json>> changes)
{
    Json json = scheduledCallTestFull();
    for (const auto& [key, value] : changes) {
        if (value.is_discarded())
            json.erase(key);
        else
            json[key] = value;
    }
    return json;
}

const Json kScheduledCallTestGone = Json(Json::value_t::discarded);

} // namespace

TEST(ScheduledCallTest, FullFormReadsEveryFieldAndWritesBackTheSame)
{
    test::FakeClock clock;
    const ScheduledCall call = ScheduledCall::fromJson(scheduledCallTestFull());
    EXPECT_EQ(call.id, QStringLiteral("m1"));
    EXPECT_EQ(call.chatRoomId, QStringLiteral("r1"));
    EXPECT_EQ(call.scheduledStart, Instant::fromSeconds(1714557600));
    EXPECT_EQ(call.scheduledEndAt, Instant::fromSeconds(1714557600)) << "the offset is converted to UTC";
    EXPECT_EQ(call.participants, (QStringList{QStringLiteral("u1"), QStringLiteral("7")}));
    EXPECT_EQ(call.invitedEmailCount, 1);
    ASSERT_TRUE(call.invites);
    EXPECT_EQ(Json::parse(call.invites->toStdString()).size(), 1u) << "only objects are invitation records";
    EXPECT_EQ(call.source, QStringLiteral("tolvik"));
    EXPECT_TRUE(call.joinable());
    EXPECT_FALSE(call.imported());
    ASSERT_EQ(call.people.size(), 1);

    EXPECT_EQ(ScheduledCall::fromJson(call.toJson()), call);
    ScheduledCall bare = ScheduledCall::fromJson(scheduledCallTestWith({{"invites", Json()}, {"people", Json()}}));
    EXPECT_FALSE(bare.invites) << "no list means no invitation records, not an empty list";
    EXPECT_EQ(ScheduledCall::fromJson(bare.toJson()), bare);
}

TEST(ScheduledCallTest, FullFormLenientAndStrictReadings)
{
    test::FakeClock clock;
    struct Case
    {
        const char* name;
        Json json;
        std::function<void(const ScheduledCall&)> check;
    };
    const std::vector<Case> cases = {
        {"other status text", scheduledCallTestWith({{"status", "archived"}}),
         [](const ScheduledCall& c) { EXPECT_EQ(c.status, ScheduledCallStatus::scheduled); }},
        {"integer count wins", scheduledCallTestWith({{"invited_email_count", 3}}),
         [](const ScheduledCall& c) { EXPECT_EQ(c.invitedEmailCount, 3); }},
        {"count as text", scheduledCallTestWith({{"invited_email_count", "3"}}),
         [](const ScheduledCall& c) { EXPECT_EQ(c.invitedEmailCount, 1); }},
        {"count as fraction", scheduledCallTestWith({{"invited_email_count", 2.5}}),
         [](const ScheduledCall& c) { EXPECT_EQ(c.invitedEmailCount, 1); }},
        {"null addresses", scheduledCallTestWith({{"invited_emails", Json()}}),
         [](const ScheduledCall& c) { EXPECT_TRUE(c.invitedEmails.isEmpty()); EXPECT_EQ(c.invitedEmailCount, 0); }},
        {"null organiser", scheduledCallTestWith({{"created_by", Json()}}),
         [](const ScheduledCall& c) { EXPECT_EQ(c.createdBy, QString()); }},
        {"participants not a list", scheduledCallTestWith({{"participants", "u1"}}),
         [](const ScheduledCall& c) { EXPECT_TRUE(c.participants.isEmpty()); }},
        {"device source", scheduledCallTestWith({{"source", "device"}}),
         [](const ScheduledCall& c) { EXPECT_FALSE(c.joinable()); EXPECT_FALSE(c.imported()); EXPECT_TRUE(c.recordedOnDevice()); }},
        {"null source", scheduledCallTestWith({{"source", Json()}}),
         [](const ScheduledCall& c) { EXPECT_EQ(c.source, QStringLiteral("tolvik")); }},
        {"missing times read as now", scheduledCallTestWith({{"created_at", kScheduledCallTestGone}, {"updated_at", Json()}}),
         [](const ScheduledCall& c) {
             EXPECT_EQ(c.createdAt, Instant::fromSeconds(1714557600));
             EXPECT_EQ(c.updatedAt, Instant::fromSeconds(1714557600));
         }},
        {"cancelled", scheduledCallTestWith({{"status", "cancelled"}}),
         [](const ScheduledCall& c) { EXPECT_FALSE(c.joinable()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(ScheduledCall::fromJson(c.json));
    }

    const std::vector<std::pair<const char*, Json>> refused = {
        {"no id", scheduledCallTestWith({{"id", kScheduledCallTestGone}})},
        {"numeric id", scheduledCallTestWith({{"id", 5}})},
        {"null title", scheduledCallTestWith({{"title", Json()}})},
        {"no status", scheduledCallTestWith({{"status", kScheduledCallTestGone}})},
        {"no start", scheduledCallTestWith({{"scheduled_start_at", kScheduledCallTestGone}})},
        {"unreadable start", scheduledCallTestWith({{"scheduled_start_at", "soon"}})},
        {"unreadable end", scheduledCallTestWith({{"scheduled_end_at", "later"}})},
        {"addresses not a list", scheduledCallTestWith({{"invited_emails", "x@example.com"}})},
        {"not an object", Json::array()},
    };
    for (const auto& [name, json] : refused) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ScheduledCall::fromJson(json), std::invalid_argument);
    }
}

TEST(ScheduledCallTest, UpcomingAndCommandForms)
{
    test::FakeClock clock;
    const ScheduledCall sparse = ScheduledCall::fromUpcomingJson(Json{{"id", 42}, {"title", Json()}});
    EXPECT_EQ(sparse.id, QStringLiteral("42"));
    EXPECT_EQ(sparse.title, QString());
    EXPECT_EQ(sparse.status, ScheduledCallStatus::scheduled);
    EXPECT_EQ(sparse.scheduledStart, clock.now());
    EXPECT_EQ(sparse.updatedAt, clock.now());
    EXPECT_EQ(sparse.source, QStringLiteral("tolvik"));

    const ScheduledCall upcoming = ScheduledCall::fromUpcomingJson(scheduledCallTestFull());
    EXPECT_FALSE(upcoming.scheduledEndAt) << "the upcoming form reads no end";
    EXPECT_FALSE(upcoming.invites);
    EXPECT_TRUE(upcoming.invitedEmails.isEmpty());
    EXPECT_EQ(upcoming.invitedEmailCount, 0);
    EXPECT_EQ(upcoming.meetingCode, QStringLiteral("abc-def"));
    EXPECT_THROW(ScheduledCall::fromUpcomingJson(Json{{"scheduled_start_at", "x"}}), std::invalid_argument);
    EXPECT_THROW(ScheduledCall::fromUpcomingJson(Json{{"title", 3}}), std::invalid_argument);

    const ScheduledCall command
        = ScheduledCall::fromMeetingCommandJson(scheduledCallTestWith({{"room_id", "r2"}, {"chat_room_id", "r1"}}));
    EXPECT_EQ(command.chatRoomId, QStringLiteral("r2"));
    EXPECT_FALSE(ScheduledCall::fromMeetingCommandJson(scheduledCallTestFull()).chatRoomId)
        << "without room_id the room is none, whatever chat_room_id held";
}

TEST(ScheduledCallTest, EditedMovesTheEndWithTheStart)
{
    test::FakeClock clock;
    const ScheduledCall call = ScheduledCall::fromJson(
        scheduledCallTestWith({{"scheduled_end_at", "2024-05-01T10:30:00Z"}, {"description", "notes"}}));
    clock.advanceMs(5000);
    const Instant later = call.scheduledStart.plusMillis(2 * 3600 * 1000);
    const ScheduledCall moved = call.edited(std::nullopt, std::nullopt, later, std::nullopt);
    EXPECT_EQ(moved.scheduledStart, later);
    EXPECT_EQ(moved.scheduledEndAt, call.scheduledEndAt->plusMillis(2 * 3600 * 1000));
    EXPECT_EQ(moved.description, QStringLiteral("notes"));
    EXPECT_EQ(moved.updatedAt, clock.now());

    const ScheduledCall cleared = call.edited(QString(), Instant::fromSeconds(1714570000), std::nullopt, QStringLiteral("New"));
    EXPECT_FALSE(cleared.description);
    EXPECT_EQ(cleared.title, QStringLiteral("New"));
    EXPECT_EQ(cleared.scheduledStart, call.scheduledStart);
    EXPECT_EQ(cleared.scheduledEndAt, Instant::fromSeconds(1714570000));
    EXPECT_EQ(cleared.updatedAt, clock.now());
}

TEST(ScheduledCallTest, WithKnownInvitesFillsOnlyWhatIsMissing)
{
    test::FakeClock clock;
    const ScheduledCall known = ScheduledCall::fromJson(
        scheduledCallTestWith({{"invited_emails", Json::array({"a@example.com", "b@example.com"})}}));
    const ScheduledCall event = ScheduledCall::fromJson(
        scheduledCallTestWith({{"invited_emails", kScheduledCallTestGone}, {"invites", kScheduledCallTestGone}, {"title", "Moved"}}));
    const ScheduledCall merged = event.withKnownInvites(known);
    EXPECT_EQ(merged.invitedEmails, known.invitedEmails);
    EXPECT_EQ(merged.invitedEmailCount, 2);
    EXPECT_EQ(merged.invites, known.invites);
    EXPECT_EQ(merged.title, QStringLiteral("Moved"));
    EXPECT_EQ(known.withKnownInvites(event), known);
    EXPECT_EQ(event.withKnownInvites(std::nullopt), event);
}

TEST(ScheduledCallTest, CalendarGuestsAreOutsidePeopleNotInvitedByAddress)
{
    test::FakeClock clock;
    const Json people = Json::array({
        Json{{"email", "Guest@Example.com"}, {"name", "Guest"}},
        Json{{"email", "guest@example.com"}, {"name", "Guest again"}},
        Json{{"email", "member@example.com"}, {"user_id", "u9"}},
        Json{{"name", "Carol"}},
        Json{{"name", "carol"}},
    });
    const ScheduledCall imported = ScheduledCall::fromJson(scheduledCallTestWith(
        {{"source", "google"}, {"people", people}, {"invited_emails", Json::array({"GUEST@example.com"})}}));
    const QList<CalendarPerson> guests = imported.calendarGuests();
    ASSERT_EQ(guests.size(), 1);
    EXPECT_EQ(guests[0].name, QStringLiteral("Carol"));
    EXPECT_TRUE(ScheduledCall::fromJson(scheduledCallTestWith({{"people", people}})).calendarGuests().isEmpty());
}

TEST(ScheduledCallTest, HideTimesAndStatusText)
{
    test::FakeClock clock;
    ScheduledCall call = ScheduledCall::fromJson(scheduledCallTestFull());
    EXPECT_EQ(meetingHideAt(call), Instant::fromSeconds(1714557600 + 600));
    call.status = ScheduledCallStatus::started;
    call.updatedAt = Instant::fromSeconds(1714557600 + 180);
    EXPECT_EQ(meetingHideAt(call), Instant::fromSeconds(1714557600 + 240));
    for (ScheduledCallStatus ended : {ScheduledCallStatus::completed, ScheduledCallStatus::missed}) {
        call.status = ended;
        EXPECT_FALSE(isMeetingBannerVisible(call, Instant::fromSeconds(1714557600)));
    }
    EXPECT_EQ(scheduledCallStatusText(ScheduledCallStatus::missed), QStringLiteral("ScheduledCallStatus.missed"));
}

// Against the plain reading of the rule: every entry of the id out, the rest sorted stably by
// start, the meeting after its equals. Lists sorted and not, ids once, twice and not at all.
TEST(ScheduledCallTest, UpsertInPlaceMatchesTheRuleOnEveryKindOfList)
{
    const auto meetingAt = [](int id, int start, int version) {
        ScheduledCall meeting;
        meeting.id = QStringLiteral("m%1").arg(id);
        meeting.scheduledStart = Instant::fromSeconds(1'893'456'000 + qint64(start) * 60);
        meeting.title = QStringLiteral("v%1").arg(version);
        return meeting;
    };
    const auto byStart = [](const ScheduledCall& a, const ScheduledCall& b) { return a.scheduledStart < b.scheduledStart; };
    quint32 seed = 7;
    const auto next = [&seed](int below) {
        seed = seed * 1'103'515'245u + 12'345u;
        return int((seed >> 16) % quint32(below));
    };
    for (int round = 0; round < 2000; ++round) {
        QList<ScheduledCall> list;
        const int size = next(8);
        for (int i = 0; i < size; ++i)
            list.append(meetingAt(next(6), next(5), 0));
        if (next(3) != 0)
            std::stable_sort(list.begin(), list.end(), byStart);
        const ScheduledCall meeting = meetingAt(next(6), next(5), next(2));
        const bool keep = next(4) != 0;

        QList<ScheduledCall> expected = list;
        expected.removeIf([&](const ScheduledCall& entry) { return entry.id == meeting.id; });
        std::stable_sort(expected.begin(), expected.end(), byStart);
        if (keep)
            expected.insert(std::upper_bound(expected.cbegin(), expected.cend(), meeting, byStart) - expected.cbegin(), meeting);

        QList<ScheduledCall> inPlace = list;
        const bool changed = upsertMeetingSortedInPlace(inPlace, meeting, keep);
        ASSERT_EQ(inPlace, expected) << "round " << round;
        ASSERT_EQ(changed, !(list == expected)) << "round " << round;
        ASSERT_EQ(upsertMeetingSorted(list, meeting, keep), expected) << "round " << round;
    }
}

} // namespace tolvik
