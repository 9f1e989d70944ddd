#include "screens/document_editor/document_viewers_join.h"

#include "providers/documents/document_realtime.h"
#include "providers/state/state_container.h"

#include <QPointer>

namespace tolvik {

DocumentViewerAvatars::Join documentViewersJoin(StateContainer& state)
{
    QPointer<StateContainer> window(&state);
    return [window](const QString& documentId, DocumentViewerAvatars::ViewersSink onViewers) -> std::function<void()> {
        if (!window)
            return {};
        return joinWindowDocumentViewers(*window, documentId, std::move(onViewers));
    };
}

} // namespace tolvik
