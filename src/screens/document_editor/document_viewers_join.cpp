#include "screens/document_editor/document_viewers_join.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/documents/document_events_service.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

DocumentViewerAvatars::Join documentViewersJoin(StateContainer& state)
{
    QPointer<StateContainer> window(&state);
    return [window](const QString& documentId, DocumentViewerAvatars::ViewersSink onViewers) -> std::function<void()> {
        AccountSession* account = window ? sessionOf(*window) : nullptr;
        if (!account || account->userId().isEmpty())
            return {};
        std::function<void()> leave = joinDocumentViewers(account->gateway(), account->activePresence(), documentId,
                                                          account->userId(), std::move(onViewers));
        // The gateway and presence go with the account: leave only while it is still the window's.
        return [window, account, leave] {
            if (window && sessionOf(*window) == account && leave)
                leave();
        };
    };
}

} // namespace tolvik
