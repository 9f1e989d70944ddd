#include "screens/work/linked_column_views.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const LinkedColumnViews>>> linkedColumnViewsProvider{
    "linkedColumnViewsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const LinkedColumnViews>>>(
            std::make_shared<const LinkedColumnViews>());
    }};

} // namespace tolvik
