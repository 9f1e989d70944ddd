#include "providers/calendar/calendar_meet_with.h"

#include "providers/calendar/availability_provider.h"

namespace tolvik {

const Provider<ValueNotifier<QList<CalendarMeetWithPerson>>> calendarMeetWithProvider{
    "calendarMeetWithProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<QList<CalendarMeetWithPerson>>>(); }};

const FamilyProvider<ComputedNotifier<CalendarBusyAnswer>, AvailabilityQuery> calendarMeetWithBusyProvider{
    "calendarMeetWithBusyProvider",
    [](StateContainer& container, const AvailabilityQuery& query) {
        return ComputedNotifier<CalendarBusyAnswer>::create(container, [query](Watch& w) {
            const QList<CalendarMeetWithPerson>& chosen = w.watch(calendarMeetWithProvider);
            const AvailabilityState& state = w.watch(availabilityProvider(query));
            CalendarBusyAnswer answer;
            if (state.availability) {
                answer.blocks = busyBlocksFrom(*state.availability, chosen);
                answer.notShared = notSharedNames(*state.availability, chosen);
            }
            answer.error = state.error;
            answer.loading = state.loading;
            return answer;
        });
    },
    FamilyOptions{true}};

} // namespace tolvik
