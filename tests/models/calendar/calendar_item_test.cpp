#include "models/calendar/calendar_item.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

Json calendarItemJson(const char* text)
{
    return parseJson(QString::fromUtf8(text)).value();
}

CalendarMeetingItem meetingOf(const char* text)
{
    const std::optional<CalendarItem> item = parseCalendarItem(calendarItemJson(text));
    EXPECT_TRUE(item && std::holds_alternative<CalendarMeetingItem>(*item)) << text;
    return item ? std::get<CalendarMeetingItem>(*item) : CalendarMeetingItem{};
}

Instant calendarItemAt(const char* text)
{
    return parseIsoStrict(QString::fromLatin1(text)).value();
}

TEST(CalendarItem, MeetingFieldsTakeTheirDefaultsAndRules)
{
    struct Case
    {
        const char* name;
        const char* json;
        std::function<void(const CalendarMeetingItem&)> check;
    };
    const Case cases[] = {
        {"no end: one hour after the start", R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z"})",
         [](const CalendarMeetingItem& m) { EXPECT_EQ(m.endAt, calendarItemAt("2026-03-02T10:00:00Z")); }},
        {"a bad end: one hour after the start",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","end_at":"soon"})",
         [](const CalendarMeetingItem& m) { EXPECT_EQ(m.endAt, calendarItemAt("2026-03-02T10:00:00Z")); }},
        {"people_count 0 counts the people",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","people_count":0,
             "people":[{"name":"A"},{"name":"B"},{"email":"c@x.io"},"not a person"]})",
         [](const CalendarMeetingItem& m) {
             EXPECT_EQ(m.peopleCount, 3);
             EXPECT_EQ(m.people[2].name, QStringLiteral("c@x.io"));
         }},
        {"people_count 5 is kept",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","people_count":5.9,
             "people":[{"name":"A"},{"name":"B"},{"name":"C"}]})",
         [](const CalendarMeetingItem& m) { EXPECT_EQ(m.peopleCount, 5); }},
        {"my_response no is declined",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","my_response":"no","declined":false})",
         [](const CalendarMeetingItem& m) {
             EXPECT_TRUE(m.declined);
             EXPECT_EQ(m.myResponse, CalendarResponse::no);
         }},
        {"declined true with a yes",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","my_response":"yes","declined":true})",
         [](const CalendarMeetingItem& m) { EXPECT_TRUE(m.declined); }},
        {"in_person is inPerson",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","app":"in_person"})",
         [](const CalendarMeetingItem& m) { EXPECT_EQ(m.app, CalendarApp::inPerson); }},
        {"the member name inPerson is none, unknown status and source fall back",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","app":"inPerson","status":"gone",
             "source":"outlook"})",
         [](const CalendarMeetingItem& m) {
             EXPECT_FALSE(m.app);
             EXPECT_EQ(m.status, CalendarMeetingStatus::scheduled);
             EXPECT_EQ(m.source, CalendarSource::tolvik);
         }},
        {"held without a text session_id is none",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z",
             "held":{"session_id":7,"recorded":true,"duration_seconds":60}})",
         [](const CalendarMeetingItem& m) { EXPECT_FALSE(m.held); }},
        {"held, live and capture with a session",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z",
             "held":{"session_id":"s","recorded":true,"duration_seconds":61.7,"tasks_made":"2"},
             "live":{"session_id":"s","participants":3},"capture":{"session_id":"s","state":"paused"}})",
         [](const CalendarMeetingItem& m) {
             ASSERT_TRUE(m.held && m.live && m.capture);
             EXPECT_EQ(*m.held, (CalendarHeld{61, true, false, 0, 0}));
             EXPECT_EQ(m.live->participants, 3);
             EXPECT_FALSE(m.capture->recording);
         }},
        {"a task with an empty id and title, bad field types take defaults",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","task":{"id":"","title":""},
             "title":"","busy":"no","editable":0,"record_capture":null,"response_counts":{"yes":2,"none":"x"}})",
         [](const CalendarMeetingItem& m) {
             EXPECT_EQ(m.task, (CalendarTaskRef{QString(), QString()}));
             EXPECT_EQ(m.title, QStringLiteral("Meeting"));
             EXPECT_TRUE(m.busy);
             EXPECT_TRUE(m.editable);
             EXPECT_TRUE(m.recordCapture);
             EXPECT_EQ(m.responseCounts, (CalendarResponseCounts{2, 0, 0, 0}));
         }},
        {"a zoneless time is local wall time",
         R"({"kind":"meeting","id":"m","start_at":"2026-03-02 09:00:00"})",
         [](const CalendarMeetingItem& m) {
             EXPECT_EQ(m.startAt, parseIsoStrict(QStringLiteral("2026-03-02T09:00:00"), ZonelessAs::Local).value());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(meetingOf(c.json));
    }
}

TEST(CalendarItem, OtherKindsReadTheirOwnFields)
{
    const std::optional<CalendarItem> call = parseCalendarItem(calendarItemJson(
        R"({"kind":"call","session_id":"c1","start_at":"2026-03-02T09:00:00Z","direction":"IN",
            "counterpart":{"name":""},"status":"live"})"));
    ASSERT_TRUE(call && std::holds_alternative<CalendarCallItem>(*call));
    const auto& c = std::get<CalendarCallItem>(*call);
    EXPECT_TRUE(c.outgoing) << "only \"in\" is incoming";
    EXPECT_EQ(c.counterpart->name, QStringLiteral("Someone"));
    EXPECT_FALSE(c.endAt);
    EXPECT_EQ(calendarItemKey(*call), QStringLiteral("call:c1"));

    const std::optional<CalendarItem> incoming = parseCalendarItem(
        calendarItemJson(R"({"kind":"call","session_id":"c2","start_at":"2026-03-02T09:00:00Z","direction":"in"})"));
    EXPECT_FALSE(std::get<CalendarCallItem>(*incoming).outgoing);

    const std::optional<CalendarItem> due =
        parseCalendarItem(calendarItemJson(R"({"kind":"due","id":"t1","due_date":"2026-03-05","status":"open"})"));
    ASSERT_TRUE(due);
    EXPECT_FALSE(std::get<CalendarDueItem>(*due).startAt);
    EXPECT_EQ(std::get<CalendarDueItem>(*due).title, QStringLiteral("Task"));
    EXPECT_EQ(calendarItemKey(*due), QStringLiteral("due:t1"));

    const std::optional<CalendarItem> tracked = parseCalendarItem(calendarItemJson(
        R"({"kind":"tracked","id":"k1","start_at":"2026-03-02T09:00:00Z","task":{"id":"t1"},"source":"manual"})"));
    ASSERT_TRUE(tracked);
    EXPECT_EQ(std::get<CalendarTrackedItem>(*tracked).task, (CalendarTaskRef{QStringLiteral("t1"), QStringLiteral("Task")}));
    EXPECT_EQ(std::get<CalendarTrackedItem>(*tracked).source, TrackedSource::manual);
    EXPECT_EQ(calendarItemKey(*tracked), QStringLiteral("tracked:k1"));
}

TEST(CalendarItem, AnswersKeepOnlyWholeEntriesOfTheFourKinds)
{
    const CalendarEntries entries = CalendarEntries::fromJson(calendarItemJson(R"({"items":[
        {"kind":"meeting","id":"","start_at":"2026-03-02T09:00:00Z"},
        {"kind":"meeting","id":"m1","start_at":"2026-03-02T09:00:00Z"},
        {"kind":"holiday","id":"h","start_at":"2026-03-02T09:00:00Z"},
        {"kind":"due","id":"t1"},
        {"kind":"tracked","id":"k1","start_at":"later"},
        [1, 2],
        {"kind":"due","id":"t2","due_date":"2026-03-05T00:00:00Z"}
    ]})"));
    ASSERT_EQ(entries.items.size(), 2);
    EXPECT_EQ(calendarItemKey(entries.items[0]), QStringLiteral("meeting:m1"));
    EXPECT_EQ(calendarItemKey(entries.items[1]), QStringLiteral("due:t2"));

    for (const char* body : {R"({"items":{"a":{"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z"}}})",
                             R"([{"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z"}])", "42"}) {
        EXPECT_TRUE(CalendarEntries::fromJson(calendarItemJson(body)).items.isEmpty()) << body;
    }
}

TEST(CalendarItem, CopyOverlaysAnAnswerOrARecordingChoice)
{
    const CalendarMeetingItem meeting =
        meetingOf(R"({"kind":"meeting","id":"m","start_at":"2026-03-02T09:00:00Z","my_response":"yes"})");
    const CalendarMeetingItem no = meeting.copy(std::nullopt, CalendarResponse::no);
    EXPECT_TRUE(no.declined);
    EXPECT_EQ(no.myResponse, CalendarResponse::no);
    EXPECT_TRUE(no.recordCapture);
    const CalendarMeetingItem off = no.copy(false);
    EXPECT_FALSE(off.recordCapture);
    EXPECT_TRUE(off.declined);
    EXPECT_FALSE(no.copy(std::nullopt, CalendarResponse::maybe).declined);
}

} // namespace
} // namespace tolvik
