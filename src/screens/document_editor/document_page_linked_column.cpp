#include "screens/document_editor/document_page_linked_column.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const DocumentPageLinkedColumnBuilder>>> documentPageLinkedColumnProvider{
    "documentPageLinkedColumnProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const DocumentPageLinkedColumnBuilder>>>(nullptr);
    }};

} // namespace tolvik
