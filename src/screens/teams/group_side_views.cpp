#include "screens/teams/group_side_views.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const GroupSideViews>>> groupSideViewsProvider{
    "groupSideViewsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const GroupSideViews>>>(nullptr);
    }};

} // namespace tolvik
