#include "providers/library/library_filters_provider.h"

namespace tolvik {

const Provider<ValueNotifier<LibraryFilters>> libraryFiltersProvider{
    "libraryFiltersProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<LibraryFilters>>(); }};

} // namespace tolvik
