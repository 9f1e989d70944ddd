#include "screens/documents_main/documents_main_views.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const DocumentsMainViews>>> documentsMainViewsProvider{
    "documentsMainViewsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const DocumentsMainViews>>>(nullptr);
    }};

} // namespace tolvik
