#include "app_bootstrap/window/document_views_install.h"

#include "providers/state/state_container.h"
#include "screens/document_editor/document_page_linked_column.h"
#include "screens/document_viewers/primary_document_host.h"
#include "screens/linked_work/document_linked_column.h"
#include "screens/work/hosted_primary.h"

namespace tolvik {

void installDocumentLinkedViews(StateContainer& state)
{
    state.read(primaryDocumentHostProvider)
        .setState(std::make_shared<PrimaryDocumentHost>(
            [](QWidget* made, QString key, QWidget* child, QWidget* parent) -> QWidget* {
                if (auto* hosted = dynamic_cast<HostedPrimary*>(made)) {
                    hosted->setChild(std::move(key), child);
                    return hosted;
                }
                return new HostedPrimary(std::move(key), child, {}, {}, parent);
            }));
    state.read(documentPageLinkedColumnProvider)
        .setState(std::make_shared<DocumentPageLinkedColumnBuilder>(
            [](StateContainer& at, const Document& document, bool stored, LinkedColumnController* controller) {
                return documentLinkedColumnConfig(at, document, stored, controller);
            }));
}

} // namespace tolvik
