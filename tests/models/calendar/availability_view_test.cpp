#include "models/calendar/availability_view.h"
#include "models/calendar/availability_window.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant viewAt(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

AvailabilitySlot viewSlot(const char* start, const char* end, SlotState state = SlotState::open,
                          QStringList busy = {}, QStringList outside = {})
{
    AvailabilitySlot slot;
    slot.start = viewAt(start);
    slot.end = viewAt(end);
    slot.state = state;
    slot.busy = std::move(busy);
    slot.outsideHours = std::move(outside);
    return slot;
}

AvailabilityPerson viewPerson(const char* key, AvailabilitySource source, bool organizer = false)
{
    AvailabilityPerson person;
    person.key = QString::fromLatin1(key);
    person.source = source;
    person.isOrganizer = organizer;
    return person;
}

// Ada organises; Bo and Cy have calendars; a guest by e-mail has none.
Availability viewAnswer()
{
    Availability answer;
    answer.people = {viewPerson("ada", AvailabilitySource::brisko, true), viewPerson("bo", AvailabilitySource::google),
                     viewPerson("cy", AvailabilitySource::brisko), viewPerson("g@x.io", AvailabilitySource::none)};
    AvailabilityDay day;
    day.date = QStringLiteral("2030-01-07");
    day.slots = {viewSlot("2030-01-07T09:00:00Z", "2030-01-07T09:30:00Z", SlotState::partlyOpen, {"bo"}),
                 viewSlot("2030-01-07T09:30:00Z", "2030-01-07T10:00:00Z", SlotState::organizerBusy, {"ada", "cy"}),
                 viewSlot("2030-01-07T10:00:00Z", "2030-01-07T10:30:00Z", SlotState::organizerBusy, {"ada"})};
    answer.days = {day};
    answer.best = {viewSlot("2030-01-07T11:00:00Z", "2030-01-07T11:30:00Z", SlotState::unknown, {"nobody-listed"})};
    return answer;
}

TEST(AvailabilityViewRules, NobodyRemovedKeepsTheBackendsStatesAndBest)
{
    const Availability answer = viewAnswer();
    const AvailabilityView view(answer);
    for (const AvailabilitySlot& slot : answer.days[0].slots)
        EXPECT_EQ(view.stateOf(slot), slot.state);
    EXPECT_EQ(view.best(), answer.best);
    EXPECT_TRUE(view.busyPeople(answer.best[0]).isEmpty()) << "a key without a person adds nobody";
}

TEST(AvailabilityViewRules, RemovingPeopleRecomputesStates)
{
    const Availability answer = viewAnswer();
    const AvailabilitySlot& boBusy = answer.days[0].slots[0];
    // Bo gone: the guest without a calendar makes it unknown; the guest gone too, it is open.
    EXPECT_EQ(AvailabilityView(answer, {}, {"bo"}).stateOf(boBusy), SlotState::unknown);
    EXPECT_EQ(AvailabilityView(answer, {}, {"bo", "g@x.io"}).stateOf(boBusy), SlotState::open);
    // The busy organiser removed: what Cy gives.
    EXPECT_EQ(AvailabilityView(answer, {}, {"ada"}).stateOf(answer.days[0].slots[1]), SlotState::partlyOpen);
    EXPECT_EQ(AvailabilityView(answer, {}, {"ada", "g@x.io"}).stateOf(answer.days[0].slots[2]), SlotState::open);

    // The rule on its own.
    const QHash<QString, AvailabilitySource> sources{{"a", AvailabilitySource::brisko}, {"b", AvailabilitySource::none}};
    EXPECT_EQ(slotState("a", sources, {}, {"a", "b"}), SlotState::organizerBusy);
    EXPECT_EQ(slotState("a", sources, {"a"}, {"a", "b"}), SlotState::partlyOpen);
    EXPECT_EQ(slotState("a", sources, {}, {"stranger"}), SlotState::unknown);
    EXPECT_EQ(slotState("a", sources, {"b"}, {}), SlotState::open);
}

TEST(AvailabilityViewRules, RepeatedKeysCountOnceAndNamesFallBack)
{
    Availability answer = viewAnswer();
    AvailabilitySlot slot = viewSlot("2030-01-07T12:00:00Z", "2030-01-07T12:30:00Z", SlotState::partlyOpen,
                                     {"bo", "bo"}, {"cy", "cy", "ada"});
    const AvailabilityView view(answer, {{"bo", "Bo Berg"}}, {"ada"});
    ASSERT_EQ(view.busyPeople(slot).size(), 1);
    EXPECT_EQ(view.outsideHoursCount(slot), 1);
    EXPECT_EQ(view.nameOf(view.busyPeople(slot)[0]), QStringLiteral("Bo Berg"));
    EXPECT_EQ(view.nameOf(answer.people[2]), QStringLiteral("Someone"));
    EXPECT_EQ(bestTimeNote(view, slot), QStringLiteral("Bo busy"));
    EXPECT_EQ(view.organizerKey(), QStringLiteral("ada"));
    EXPECT_EQ(view.people().size(), 3);
    EXPECT_EQ(view.unknownPeople().size(), 1);
}

TEST(AvailabilityViewRules, PickBestSkipsOverlapsAndSpreadsOverDays)
{
    // One day: 9:15 overlaps 9:00; 9:30 only touches it.
    const QList<AvailabilitySlot> oneDay = {viewSlot("2030-01-07T09:00:00Z", "2030-01-07T09:30:00Z"),
                                            viewSlot("2030-01-07T09:15:00Z", "2030-01-07T09:45:00Z"),
                                            viewSlot("2030-01-07T09:30:00Z", "2030-01-07T10:00:00Z")};
    const QList<AvailabilitySlot> picked = pickBest(oneDay);
    ASSERT_EQ(picked.size(), 2);
    EXPECT_EQ(picked[0].start, viewAt("2030-01-07T09:00:00Z"));
    EXPECT_EQ(picked[1].start, viewAt("2030-01-07T09:30:00Z"));

    // Three days (noon UTC is the same date in every zone), four free slots on the first.
    QList<AvailabilitySlot> threeDays;
    for (const char* hour : {"10", "11", "12", "13"}) {
        const QByteArray start = QByteArray("2030-01-07T") + hour + ":00:00Z";
        const QByteArray end = QByteArray("2030-01-07T") + hour + ":30:00Z";
        threeDays.append(viewSlot(start.constData(), end.constData()));
    }
    threeDays.append(viewSlot("2030-01-08T12:00:00Z", "2030-01-08T12:30:00Z"));
    threeDays.append(viewSlot("2030-01-09T12:00:00Z", "2030-01-09T12:30:00Z"));
    const QList<AvailabilitySlot> spread = pickBest(threeDays);
    ASSERT_EQ(spread.size(), 3);
    EXPECT_EQ(spread[0].start, viewAt("2030-01-07T10:00:00Z"));
    EXPECT_EQ(spread[1].start, viewAt("2030-01-08T12:00:00Z"));
    EXPECT_EQ(spread[2].start, viewAt("2030-01-09T12:00:00Z"));

    // Two days: up to three, two of them on one day.
    const QList<AvailabilitySlot> twoDays = {viewSlot("2030-01-07T11:00:00Z", "2030-01-07T11:30:00Z"),
                                             viewSlot("2030-01-07T12:00:00Z", "2030-01-07T12:30:00Z"),
                                             viewSlot("2030-01-08T12:00:00Z", "2030-01-08T12:30:00Z"),
                                             viewSlot("2030-01-08T13:00:00Z", "2030-01-08T13:30:00Z")};
    EXPECT_EQ(pickBest(twoDays).size(), 3);
}

TEST(AvailabilityViewRules, BestWithPeopleRemovedTakesOnlySlotsThatFitEveryone)
{
    Availability answer = viewAnswer();
    answer.days[0].slots.append(viewSlot("2030-01-07T11:00:00Z", "2030-01-07T11:30:00Z", SlotState::open, {}, {"cy"}));
    AvailabilitySlot past = viewSlot("2030-01-07T08:00:00Z", "2030-01-07T08:30:00Z");
    past.past = true;
    answer.days[0].slots.prepend(past);
    // Bo and the guest out: 9:00 opens; 9:30 and 10:00 stay the organiser's; 11:00 is outside Cy's hours.
    const QList<AvailabilitySlot> best = AvailabilityView(answer, {}, {"bo", "g@x.io"}).best();
    ASSERT_EQ(best.size(), 1);
    EXPECT_EQ(best[0].start, viewAt("2030-01-07T09:00:00Z"));
}

TEST(AvailabilityViewRules, WindowsAndOpenSlotsCutTheAnswer)
{
    Availability answer = viewAnswer();
    const Availability cut = withinWindow(answer, viewAt("2030-01-07T09:01:00Z"), viewAt("2030-01-07T10:30:00Z"));
    ASSERT_EQ(cut.days.size(), 1);
    ASSERT_EQ(cut.days[0].slots.size(), 2) << "9:00 starts before the window; 10:00 ends at its end";
    EXPECT_EQ(cut.days[0].slots[1].start, viewAt("2030-01-07T10:00:00Z"));
    EXPECT_TRUE(cut.best.isEmpty());

    answer.best.clear();
    for (int i = 0; i < 3; ++i)
        answer.best.append(viewSlot("2030-01-07T09:00:00Z", "2030-01-07T09:30:00Z"));
    for (int i = 0; i < 5; ++i)
        answer.otherTimes.append(viewSlot("2030-01-08T09:00:00Z", "2030-01-08T09:30:00Z"));
    answer.best[1].past = true;
    const QList<AvailabilitySlot> open = openSlots(answer);
    ASSERT_EQ(open.size(), 4);
    EXPECT_EQ(open[2].start, viewAt("2030-01-08T09:00:00Z"));
    EXPECT_TRUE(openSlots(std::nullopt).isEmpty());
}

} // namespace
} // namespace tolvik
