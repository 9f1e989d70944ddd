#include "screens/document_editor/document_overview_views.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const DocumentOverviewViews>>> documentOverviewViewsProvider{
    "documentOverviewViewsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const DocumentOverviewViews>>>(nullptr);
    }};

} // namespace tolvik
