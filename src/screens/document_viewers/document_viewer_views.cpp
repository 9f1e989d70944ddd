#include "screens/document_viewers/document_viewer_views.h"

#include "providers/documents/open_documents.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/document_viewers/document_pane_view.h"
#include "screens/document_viewers/document_viewer_screen.h"

namespace tolvik {

void installDocumentViewerViews(StateContainer& state)
{
    ChatLinkViewsHolder& links = state.read(chatLinkViewsProvider);
    ChatLinkViews views = links.hooks();
    views.documentPane = [](StateContainer& window, Document document, std::function<void()> back,
                            std::function<void()> close, bool) -> QWidget* {
        DocumentPaneInputs inputs;
        inputs.live = window.read(liveDocumentEditorsProvider).state().contains(document.id);
        inputs.document = std::move(document);
        inputs.onClose = back ? std::move(back) : std::move(close);
        // Beside a chat the page offers no linked-work column of its own.
        inputs.showLinkedWork = false;
        return new DocumentPaneView(window, std::move(inputs));
    };
    views.documentViewer = [](StateContainer& window, Document document, std::function<void()> close) -> QWidget* {
        return new DocumentViewerScreen(window, std::move(document), std::move(close));
    };
    links.install(std::move(views));
}

} // namespace tolvik
