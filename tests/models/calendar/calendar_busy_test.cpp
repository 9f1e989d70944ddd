#include "models/calendar/calendar_busy.h"

#include "utils/time/iso_time.h"

#include "support/calendar_local_test.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CalendarBusy : public test::CalendarLocalTest
{
protected:
    static AvailabilityPerson person(const char* key, const char* userId, const char* name, bool organizer = false,
                                     AvailabilitySource source = AvailabilitySource::google)
    {
        AvailabilityPerson p;
        p.key = QString::fromLatin1(key);
        p.userId = QString::fromLatin1(userId);
        if (*name)
            p.name = QString::fromLatin1(name);
        p.isOrganizer = organizer;
        p.source = source;
        return p;
    }

    static AvailabilitySlot slot(const char* start, const char* end, QStringList busy)
    {
        AvailabilitySlot s;
        s.start = at(start);
        s.end = at(end);
        s.busy = std::move(busy);
        return s;
    }

    // The user "me", then Al and Bo listed in that order, then Cy.
    static Availability answer(QList<AvailabilitySlot> slots)
    {
        Availability a;
        a.people = {person("me", "u0", "Me", true), person("al", "u1", "Al"), person("bo", "u2", "Bo"),
                    person("cy", "u3", "Cy")};
        AvailabilityDay day;
        day.date = QStringLiteral("2026-03-02");
        day.slots = std::move(slots);
        a.days = {day};
        return a;
    }

    const QList<CalendarMeetWithPerson> boThenAl{{QStringLiteral("u2"), QStringLiteral("Bo")},
                                                  {QStringLiteral("u1"), QStringLiteral("Al")},
                                                  {QStringLiteral("u3"), QStringLiteral("Cy")}};
};

TEST_F(CalendarBusy, MergesSlotsWithTheSameNamesInChosenOrder)
{
    struct Case
    {
        const char* name;
        QList<AvailabilitySlot> slots;
        QList<CalendarBusyBlock> want;
    };
    const Case cases[] = {
        {"two adjacent slots, same two people: one hour",
         {slot("2026-03-02T10:30:00", "2026-03-02T11:00:00", {"al", "bo"}),
          slot("2026-03-02T10:00:00", "2026-03-02T10:30:00", {"bo", "al"})},
         {{at("2026-03-02T10:00:00"), at("2026-03-02T11:00:00"), {"Bo", "Al"}}}},
        {"a third person in the second slot: two blocks",
         {slot("2026-03-02T10:00:00", "2026-03-02T10:30:00", {"al", "bo"}),
          slot("2026-03-02T10:30:00", "2026-03-02T11:00:00", {"al", "bo", "cy"})},
         {{at("2026-03-02T10:00:00"), at("2026-03-02T10:30:00"), {"Bo", "Al"}},
          {at("2026-03-02T10:30:00"), at("2026-03-02T11:00:00"), {"Bo", "Al", "Cy"}}}},
        {"only the user or unknown keys busy: no block",
         {slot("2026-03-02T10:00:00", "2026-03-02T10:30:00", {"me"}),
          slot("2026-03-02T11:00:00", "2026-03-02T11:30:00", {"ghost", "me"})},
         {}},
        {"a gap between equal slots keeps them apart",
         {slot("2026-03-02T10:00:00", "2026-03-02T10:30:00", {"al"}),
          slot("2026-03-02T11:00:00", "2026-03-02T11:30:00", {"al"})},
         {{at("2026-03-02T10:00:00"), at("2026-03-02T10:30:00"), {"Al"}},
          {at("2026-03-02T11:00:00"), at("2026-03-02T11:30:00"), {"Al"}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(busyBlocksFrom(answer(c.slots), boThenAl), c.want) << c.name;
}

TEST_F(CalendarBusy, PeopleNotChosenComeAfterTheChosenAndNamesFallBack)
{
    Availability a = answer({slot("2026-03-02T10:00:00", "2026-03-02T10:30:00", {"cy", "al", "bo"})});
    a.people[1].name.reset(); // Al has no name in the answer: the chosen name stands in
    const QList<CalendarMeetWithPerson> chosen{{QStringLiteral("u1"), QStringLiteral("Alma")}};
    EXPECT_EQ(busyBlocksFrom(a, chosen).value(0).names, (QStringList{"Alma", "Cy", "Bo"}));
}

TEST_F(CalendarBusy, NotSharedListsColleaguesWithoutACalendar)
{
    Availability a = answer({});
    a.people[0].source = AvailabilitySource::none; // the organizer never counts
    a.people[2].source = AvailabilitySource::none;
    a.people[3].source = AvailabilitySource::none;
    a.people[3].name.reset();
    EXPECT_EQ(notSharedNames(a, {}), (QStringList{"Bo", "Someone"}));
}

TEST_F(CalendarBusy, QueryOnlyForTimeGridsWithPeople)
{
    const Instant anchor = at("2026-03-04T15:00:00"); // a Wednesday
    const QList<CalendarMeetWithPerson> people{{QStringLiteral("u2"), QStringLiteral("Bo")},
                                               {QStringLiteral("u1"), QStringLiteral("Al")}};
    EXPECT_FALSE(meetWithQuery({}, CalendarViewMode::week, anchor));
    EXPECT_FALSE(meetWithQuery(people, CalendarViewMode::month, anchor));
    EXPECT_FALSE(meetWithQuery(people, CalendarViewMode::agenda, anchor));

    const std::optional<AvailabilityQuery> week = meetWithQuery(people, CalendarViewMode::week, anchor);
    ASSERT_TRUE(week);
    EXPECT_EQ(week->weekStart, at("2026-03-02T00:00:00"));
    EXPECT_EQ(week->days, 7);
    EXPECT_EQ(week->userIds, (QStringList{"u1", "u2"}));
    EXPECT_EQ(week->windowStart, at("2026-03-02T00:00:00"));
    EXPECT_EQ(week->windowEnd, at("2026-03-09T00:00:00"));
    EXPECT_EQ(week->durationMinutes, 30);

    const std::optional<AvailabilityQuery> day = meetWithQuery(people, CalendarViewMode::day, anchor);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->days, 1);
    EXPECT_EQ(day->weekStart, at("2026-03-04T00:00:00"));
    EXPECT_EQ(day->windowEnd, at("2026-03-05T00:00:00"));
}

} // namespace
} // namespace tolvik
