#pragma once

#include "models/calendar/availability.h"
#include "models/calendar/calendar_busy.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"

#include <QList>

namespace tolvik {

// The colleagues picked under "Meet with"; empty at first, dropped when no view watches it.
extern const Provider<ValueNotifier<QList<CalendarMeetWithPerson>>> calendarMeetWithProvider;

// The busy blocks of the picked people over one query's availability.
extern const FamilyProvider<ComputedNotifier<CalendarBusyAnswer>, AvailabilityQuery> calendarMeetWithBusyProvider;

} // namespace tolvik
