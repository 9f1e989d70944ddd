#include "providers/calendar/calendar_meet_with.h"

#include "providers/calendar/availability_provider.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Availability meetWithAnswer()
{
    AvailabilityPerson me;
    me.key = QStringLiteral("me");
    me.userId = QStringLiteral("u0");
    me.isOrganizer = true;
    AvailabilityPerson al;
    al.key = QStringLiteral("al");
    al.userId = QStringLiteral("u1");
    al.name = QStringLiteral("Al");
    al.source = AvailabilitySource::google;
    AvailabilityPerson bo;
    bo.key = QStringLiteral("bo");
    bo.userId = QStringLiteral("u2");
    bo.source = AvailabilitySource::none; // nothing shared, no name in the answer
    AvailabilitySlot slot;
    slot.start = Instant::fromSeconds(1'772'442'000);
    slot.end = slot.start.plusMicros(30LL * 60 * 1'000'000);
    slot.busy = {QStringLiteral("al"), QStringLiteral("bo")};
    AvailabilityDay day;
    day.slots = {slot};
    Availability answer;
    answer.people = {me, al, bo};
    answer.days = {day};
    return answer;
}

TEST(CalendarMeetWith, BusyAnswerFollowsThePickedPeopleAndTheAvailability)
{
    int reads = 0;
    auto reader = std::make_shared<const AvailabilityReader>([&reads](AvailabilityQuery) -> QCoro::Task<Availability> {
        ++reads;
        co_return meetWithAnswer();
    });
    StateContainer root;
    StateContainer state(root, {availabilityReaderProvider.overrideWithValue(reader), availabilityProvider.inScope(),
                                calendarMeetWithProvider.inScope(), calendarMeetWithBusyProvider.inScope()});
    auto& people = state.read(calendarMeetWithProvider);
    EXPECT_TRUE(people.state().isEmpty());

    const Instant anchor = Instant::fromSeconds(1'772'442'000);
    EXPECT_FALSE(meetWithQuery(people.state(), CalendarViewMode::week, anchor)); // nobody picked
    people.setState({{QStringLiteral("u2"), QStringLiteral("Bo")}, {QStringLiteral("u1"), QStringLiteral("Al")}});
    EXPECT_FALSE(meetWithQuery(people.state(), CalendarViewMode::month, anchor));
    EXPECT_EQ(reads, 0) << "no query, so nothing asked";

    const std::optional<AvailabilityQuery> query = meetWithQuery(people.state(), CalendarViewMode::week, anchor);
    ASSERT_TRUE(query);
    auto& busy = state.read(calendarMeetWithBusyProvider(*query));
    ASSERT_TRUE(test::pumpUntil([&] { return !busy.state().blocks.isEmpty(); }));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(busy.state().blocks.value(0).names, (QStringList{"Bo", "Al"}));
    EXPECT_EQ(busy.state().notShared, (QStringList{"Bo"}));
    EXPECT_FALSE(busy.state().error);

    // Picking in the other order reorders the names without asking again.
    people.setState({{QStringLiteral("u1"), QStringLiteral("Al")}, {QStringLiteral("u2"), QStringLiteral("Bo")}});
    EXPECT_EQ(busy.state().blocks.value(0).names, (QStringList{"Al", "Bo"}));
    EXPECT_EQ(reads, 1);
}

} // namespace
} // namespace tolvik
