#pragma once

#include "models/library/library_view.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

namespace tolvik {

// The library sidebar's filters of one window, starting at the defaults; views change them only
// by setting a whole new value. The lens alone is remembered elsewhere (a synced preference).
extern const Provider<ValueNotifier<LibraryFilters>> libraryFiltersProvider;

} // namespace tolvik
