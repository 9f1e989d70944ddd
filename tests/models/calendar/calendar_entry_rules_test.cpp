#include "models/calendar/calendar_entry_rules.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarEntryRules : public ::testing::Test
{
protected:
    void SetUp() override { setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin")); }
    void TearDown() override { setLocalTimeZoneForTesting(QTimeZone()); }

    static Instant at(const char* localText)
    {
        return parseIsoStrict(QString::fromLatin1(localText), ZonelessAs::Local).value();
    }

    static CalendarItem meeting(const char* id, const char* start, const char* end, int people = 2)
    {
        CalendarMeetingItem m;
        m.id = QString::fromLatin1(id);
        m.startAt = at(start);
        m.endAt = at(end);
        m.peopleCount = people;
        return m;
    }
};

TEST_F(CalendarEntryRules, DayLayoutBandsOverlappingEntries)
{
    struct Expect
    {
        const char* id;
        double left;
        double width;
    };
    struct Case
    {
        const char* name;
        QList<CalendarItem> items;
        QList<Expect> want;
    };
    QList<CalendarItem> nested;
    const char* starts[] = {"2026-03-02T09:00:00", "2026-03-02T09:30:00", "2026-03-02T10:00:00",
                            "2026-03-02T10:30:00", "2026-03-02T11:00:00", "2026-03-02T11:30:00"};
    for (int i = 0; i < 6; ++i)
        nested.append(meeting(QByteArray::number(i).constData(), starts[i], "2026-03-02T15:00:00"));
    const Case cases[] = {
        {"a later start nests one level in",
         {meeting("b", "2026-03-02T10:00:00", "2026-03-02T10:30:00"),
          meeting("a", "2026-03-02T09:00:00", "2026-03-02T11:00:00")},
         {{"a", 0, 1}, {"b", 0.12, 0.88}}},
        {"starts within 30 minutes share the band",
         {meeting("a", "2026-03-02T09:00:00", "2026-03-02T10:00:00"),
          meeting("b", "2026-03-02T09:15:00", "2026-03-02T09:45:00")},
         {{"a", 0, 0.5}, {"b", 0.5, 0.5}}},
        {"short entries 40 minutes apart stand alone",
         {meeting("a", "2026-03-02T09:00:00", "2026-03-02T09:10:00"),
          meeting("b", "2026-03-02T09:40:00", "2026-03-02T09:50:00")},
         {{"a", 0, 1}, {"b", 0, 1}}},
        {"equal starts: the longer first",
         {meeting("short", "2026-03-02T09:00:00", "2026-03-02T09:30:00"),
          meeting("long", "2026-03-02T09:00:00", "2026-03-02T12:00:00")},
         {{"long", 0, 0.5}, {"short", 0.5, 0.5}}},
        {"indent stops at half the column", nested,
         {{"0", 0, 1}, {"1", 0.12, 0.88}, {"2", 0.24, 0.76}, {"3", 0.36, 0.64}, {"4", 0.48, 0.52}, {"5", 0.5, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PlacedEntry> placed = layoutDay(c.items, at("2026-03-02T00:00:00"), at("2026-03-02T08:00:00"));
        ASSERT_EQ(placed.size(), c.want.size());
        for (qsizetype i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(std::get<CalendarMeetingItem>(placed[i].item).id, QString::fromLatin1(c.want[i].id));
            EXPECT_NEAR(placed[i].left, c.want[i].left, 1e-9) << c.want[i].id;
            EXPECT_NEAR(placed[i].width, c.want[i].width, 1e-9) << c.want[i].id;
            EXPECT_LE(placed[i].left + placed[i].width, 1 + 1e-9);
        }
    }
}

TEST_F(CalendarEntryRules, DayLayoutCutsAtMidnight)
{
    const QList<CalendarItem> items{meeting("night", "2026-03-28T22:00:00", "2026-03-29T01:30:00"),
                                    meeting("zero", "2026-03-29T00:00:00", "2026-03-29T00:00:00")};
    const QList<PlacedEntry> saturday = layoutDay(items, at("2026-03-28T00:00:00"), at("2026-03-28T08:00:00"));
    ASSERT_EQ(saturday.size(), 1);
    EXPECT_EQ(saturday[0].end, at("2026-03-29T00:00:00"));
    const QList<PlacedEntry> sunday = layoutDay(items, at("2026-03-29T00:00:00"), at("2026-03-28T08:00:00"));
    ASSERT_EQ(sunday.size(), 1) << "a zero-length entry at midnight is on neither day";
    EXPECT_EQ(sunday[0].start, at("2026-03-29T00:00:00"));
    EXPECT_EQ(sunday[0].end, at("2026-03-29T01:30:00"));
}

TEST_F(CalendarEntryRules, FreeGapsOfAWorkingDay)
{
    CalendarMeetingItem declined = std::get<CalendarMeetingItem>(meeting("d", "2026-03-02T13:00:00", "2026-03-02T14:00:00"));
    declined.declined = true;
    CalendarMeetingItem cancelled = std::get<CalendarMeetingItem>(meeting("c", "2026-03-02T14:00:00", "2026-03-02T15:00:00"));
    cancelled.status = CalendarMeetingStatus::cancelled;
    CalendarCallItem missed;
    missed.id = QStringLiteral("x");
    missed.startAt = at("2026-03-02T15:00:00");
    missed.endAt = at("2026-03-02T16:00:00");
    missed.status = CalendarCallStatus::missed;
    const QList<CalendarItem> oneMeeting{meeting("m", "2026-03-02T10:00:00", "2026-03-02T11:00:00"), declined,
                                         cancelled, missed};
    const QList<CalendarItem> hole{meeting("a", "2026-03-02T09:00:00", "2026-03-02T10:00:00"),
                                   meeting("b", "2026-03-02T10:20:00", "2026-03-02T18:00:00")};
    struct Case
    {
        const char* name;
        QList<CalendarItem> items;
        const char* now;
        QList<std::pair<const char*, const char*>> gaps;
    };
    const Case cases[] = {
        {"before the day", oneMeeting, "2026-03-02T08:00:00",
         {{"2026-03-02T09:00:00", "2026-03-02T10:00:00"}, {"2026-03-02T11:00:00", "2026-03-02T18:00:00"}}},
        {"late in the day", oneMeeting, "2026-03-02T16:45:00", {{"2026-03-02T16:45:00", "2026-03-02T18:00:00"}}},
        {"too late for a gap", oneMeeting, "2026-03-02T17:45:00", {}},
        {"a 20-minute hole is no gap", hole, "2026-03-02T08:00:00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<CalendarSpan> gaps = freeGaps(c.items, at("2026-03-02T00:00:00"), at(c.now), 9, 18);
        ASSERT_EQ(gaps.size(), c.gaps.size());
        for (qsizetype i = 0; i < gaps.size(); ++i)
            EXPECT_EQ(gaps[i], (CalendarSpan{at(c.gaps[i].first), at(c.gaps[i].second)}));
    }
    // Half hours are wall-clock minutes of the day, also on the day the clocks change.
    const QList<CalendarSpan> sunday = freeGaps({}, at("2026-03-29T00:00:00"), at("2026-03-28T00:00:00"), 9.5, 17.25);
    ASSERT_EQ(sunday.size(), 1);
    EXPECT_EQ(sunday[0], (CalendarSpan{at("2026-03-29T09:30:00"), at("2026-03-29T17:15:00")}));
}

TEST_F(CalendarEntryRules, SpansAndWholeDays)
{
    CalendarMeetingItem allDay = std::get<CalendarMeetingItem>(meeting("a", "2026-03-05T01:00:00", "2026-03-08T01:00:00"));
    allDay.allDay = true; // 00:00 UTC to 00:00 UTC three days later
    EXPECT_FALSE(entrySpan(allDay, at("2026-03-05T12:00:00")));
    EXPECT_EQ(allDayKeys(allDay), (QStringList{"2026-03-05", "2026-03-06", "2026-03-07"}));
    allDay.endAt = allDay.startAt;
    EXPECT_EQ(allDayKeys(allDay), QStringList{"2026-03-05"});
    allDay.endAt = allDay.startAt.plusMicros(400LL * 86'400 * 1'000'000);
    EXPECT_EQ(allDayKeys(allDay).size(), 366);

    CalendarDueItem due;
    due.id = QStringLiteral("t");
    due.dueDate = QStringLiteral("2026-03-05T17:00:00Z");
    EXPECT_EQ(allDayKeys(due), QStringList{"2026-03-05"});
    EXPECT_FALSE(entrySpan(due, at("2026-03-05T12:00:00")));
    due.startAt = at("2026-03-05T10:00:00");
    EXPECT_TRUE(allDayKeys(due).isEmpty());
    EXPECT_EQ(entrySpan(due, at("2026-03-05T12:00:00")), (CalendarSpan{*due.startAt, *due.startAt}));

    CalendarTrackedItem running;
    running.id = QStringLiteral("k");
    running.startAt = at("2026-03-05T10:00:00");
    EXPECT_EQ(entrySpan(running, at("2026-03-05T12:00:00")), (CalendarSpan{running.startAt, at("2026-03-05T12:00:00")}));
    CalendarCallItem backwards;
    backwards.startAt = at("2026-03-05T10:00:00");
    backwards.endAt = at("2026-03-05T09:00:00");
    EXPECT_EQ(entrySpan(backwards, at("2026-03-05T12:00:00")), (CalendarSpan{backwards.startAt, backwards.startAt}));
}

TEST_F(CalendarEntryRules, LayersGlyphsAndTitles)
{
    CalendarMeetingItem solo = std::get<CalendarMeetingItem>(meeting("s", "2026-03-05T10:00:00", "2026-03-05T11:00:00", 1));
    CalendarMeetingItem google = std::get<CalendarMeetingItem>(meeting("g", "2026-03-05T10:00:00", "2026-03-05T11:00:00"));
    google.source = CalendarSource::google;
    google.app = CalendarApp::zoom;
    CalendarMeetingItem own = std::get<CalendarMeetingItem>(meeting("o", "2026-03-05T10:00:00", "2026-03-05T11:00:00"));
    CalendarMeetingItem recorded = solo;
    recorded.source = CalendarSource::device;
    CalendarCallItem call;
    call.counterpart = CalendarCounterpart{QStringLiteral("Ann"), std::nullopt};
    call.status = CalendarCallStatus::declined;

    EXPECT_EQ(layerOf(solo), CalendarLayer::justYou);
    EXPECT_EQ(layerOf(google), CalendarLayer::sentToYou);
    EXPECT_EQ(layerOf(own), CalendarLayer::meetings);
    EXPECT_EQ(layerOf(recorded), CalendarLayer::recordings);
    EXPECT_EQ(layerOf(call), CalendarLayer::calls);

    EXPECT_EQ(glyphOf(solo), (EntryGlyph{std::nullopt, EntryGlyphKind::lock}));
    solo.task = CalendarTaskRef{QStringLiteral("t"), QStringLiteral("Write")};
    EXPECT_EQ(glyphOf(solo), (EntryGlyph{std::nullopt, EntryGlyphKind::task}));
    EXPECT_EQ(glyphOf(google), (EntryGlyph{CalendarApp::zoom, EntryGlyphKind::app}));
    EXPECT_EQ(glyphOf(own), (EntryGlyph{CalendarApp::tolvik, EntryGlyphKind::app}));
    google.app.reset();
    EXPECT_EQ(glyphOf(google), (EntryGlyph{std::nullopt, EntryGlyphKind::invite}));
    EXPECT_EQ(glyphOf(call), (EntryGlyph{std::nullopt, EntryGlyphKind::missed}));

    EXPECT_EQ(entryTitle(call), QStringLiteral("Missed · Ann"));
    call.status = CalendarCallStatus::completed;
    EXPECT_EQ(entryTitle(call), QStringLiteral("Call · Ann"));
    call.counterpart.reset();
    EXPECT_EQ(entryTitle(call), QStringLiteral("Call"));
    EXPECT_EQ(entryTitle(CalendarTrackedItem{}), QStringLiteral("Tracked time"));
}

TEST_F(CalendarEntryRules, WeekTotalsSplitMeetingsPlansAndTracking)
{
    CalendarMeetingItem team = std::get<CalendarMeetingItem>(meeting("a", "2026-03-02T09:00:00", "2026-03-02T10:30:00"));
    team.trackedSeconds = 600;
    CalendarMeetingItem declined = std::get<CalendarMeetingItem>(meeting("b", "2026-03-02T11:00:00", "2026-03-02T12:00:00"));
    declined.declined = true;
    declined.trackedSeconds = 60;
    CalendarMeetingItem plan = std::get<CalendarMeetingItem>(meeting("c", "2026-03-02T13:00:00", "2026-03-02T13:45:00", 1));
    plan.task = CalendarTaskRef{QStringLiteral("t"), QStringLiteral("Write")};
    CalendarMeetingItem private_ = std::get<CalendarMeetingItem>(meeting("d", "2026-03-02T14:00:00", "2026-03-02T15:00:00", 1));
    CalendarTrackedItem running;
    running.startAt = at("2026-03-02T16:00:00");
    const WeekTotals totals =
        weekTotals({team, declined, plan, private_, running}, at("2026-03-02T16:20:00"));
    EXPECT_EQ(totals.meetingCount, 1);
    EXPECT_EQ(totals.meetingTime, std::chrono::minutes(90));
    EXPECT_EQ(totals.plannedTime, std::chrono::minutes(45));
    EXPECT_EQ(totals.trackedTime, std::chrono::minutes(10 + 1 + 20));
}

} // namespace
} // namespace tolvik
