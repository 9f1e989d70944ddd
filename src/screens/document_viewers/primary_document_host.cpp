#include "screens/document_viewers/primary_document_host.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const PrimaryDocumentHost>>> primaryDocumentHostProvider{
    "primaryDocumentHostProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const PrimaryDocumentHost>>>(nullptr);
    }};

} // namespace tolvik
