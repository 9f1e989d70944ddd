#pragma once

#include "providers/session/session_services.h"
#include "providers/state/provider.h"
#include "services/time_tracking/time_entries_service.h"

namespace tolvik {

// The window's account's time-entries client; while signed out one whose calls fail as not
// signed in.
extern const Provider<AccountServiceNotifier<TimeEntriesService>> timeEntriesServiceProvider;

} // namespace tolvik
