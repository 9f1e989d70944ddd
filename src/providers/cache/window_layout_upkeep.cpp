#include "providers/cache/window_layout_upkeep.h"

#include "providers/cache/window_upkeep_hooks.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_realtime.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/layout_upkeep.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/documents/document_editor_flushes.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "services/sync/offline_upload_sync_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace tolvik {

namespace {

enum class DraftReplayAt { start, reconnect };

// Unsent document edits of documents no page shows (an open one resends through its session).
// At a start the documents the window will show may not have their pages yet, which restore
// their drafts themselves; once running, a document is left to its page only while it has one:
// one left while the server was away is still open in the window, but its page and session are
// gone, and nothing else would send its draft.
void replayDocumentDraftsOf(StateContainer& window, DraftReplayAt at = DraftReplayAt::start)
{
    QSet<QString> open;
    if (at == DraftReplayAt::start)
        open = window.read(liveDocumentEditorsProvider).state();
    if (AccountSession* session = sessionOf(window))
        open.unite(DocumentEditorFlushes::of(*session).openDocumentIds());
    spawn(window.read(documentActionsProvider).replayDrafts(open), "documents.drafts_replay");
}

// Document changes made elsewhere reach the list and the panes from the account's first frame on.
void followDocumentChangesOf(StateContainer& window)
{
    if (sessionOf(window))
        window.read(documentRealtimeNotifierProvider);
}

} // namespace

LayoutUpkeep* startWindowLayoutUpkeep(StateContainer& window, QObject* parent,
                                      std::function<QCoro::Task<Json>()> fetchAiUsage)
{
    QPointer<StateContainer> state(&window);
    LayoutUpkeep::Hooks hooks;
    hooks.replayOnReconnect = [state] {
        if (!state)
            return;
        // A copy: the hooks may be installed again while they run.
        if (const auto refresh = state->read(windowUpkeepHooksProvider).hooks().refreshHolders)
            refresh(*state);
        replayDocumentDraftsOf(*state, DraftReplayAt::reconnect);
    };
    // Edits of pages closed while the server was away go out once it answers again.
    hooks.replayOnGatewayReconnect = [state] {
        if (state)
            replayDocumentDraftsOf(*state, DraftReplayAt::reconnect);
    };
    hooks.drainPendingUploads = [state] {
        // The uploads of the account signed in when the device came back.
        if (AccountSession* session = state ? sessionOf(*state) : nullptr)
            spawn(session->uploads().syncPendingUploads(), "back-online upload drain");
    };
    if (fetchAiUsage) {
        hooks.fetchAiUsage = std::move(fetchAiUsage);
    } else {
        hooks.fetchAiUsage = [state]() -> QCoro::Task<Json> {
            // Read before the first wait: the lambda may be gone by the answer.
            const auto fetch = state ? state->read(windowUpkeepHooksProvider).hooks().fetchAiUsage : nullptr;
            if (!fetch)
                throw NotSignedInException();
            co_return co_await fetch(*state);
        };
    }
    auto* upkeep = new LayoutUpkeep(std::move(hooks), window.read(aiCapProvider), parent);
    // The cap holder is the account's and goes with it: the next account's is read after the
    // window let the former's holders go.
    upkeep->followAccount(window.session(), window.read(aiCapProvider));
    if (SessionHost* host = window.sessionHost()) {
        QObject::connect(host, &SessionHost::sessionChanged, upkeep, [upkeep, state](AccountSession* session) {
            if (state)
                upkeep->followAccount(session, state->read(aiCapProvider));
        });
    }
    upkeep->start();
    // After the first frame, and for every account signed in later.
    QTimer::singleShot(0, upkeep, [state] {
        if (!state)
            return;
        replayDocumentDraftsOf(*state);
        followDocumentChangesOf(*state);
    });
    if (SessionHost* host = window.sessionHost()) {
        QObject::connect(host, &SessionHost::sessionChanged, upkeep, [state](AccountSession* session) {
            if (!state || !session)
                return;
            replayDocumentDraftsOf(*state);
            followDocumentChangesOf(*state);
        });
    }
    ConnectivityNotifier& connectivity = window.read(connectivityProvider);
    upkeep->connectivityChanged(connectivity.state());
    listen(connectivity, upkeep, [upkeep](bool online) { upkeep->connectivityChanged(online); });
    return upkeep;
}

} // namespace tolvik
