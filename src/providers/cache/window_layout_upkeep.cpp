#include "providers/cache/window_layout_upkeep.h"

#include "providers/cache/window_upkeep_hooks.h"
#include "providers/navigation/layout_upkeep.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "services/sync/offline_upload_sync_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QPointer>
#include <QTimer>

namespace tolvik {

namespace {

// A copy of the hook: the hooks may be installed again while it runs.
void replayUpkeepDocumentDrafts(StateContainer& window, bool atStart)
{
    if (const auto replay = window.read(windowUpkeepHooksProvider).hooks().replayDocumentDrafts)
        replay(window, atStart);
}

void followUpkeepDocumentChanges(StateContainer& window)
{
    if (const auto follow = window.read(windowUpkeepHooksProvider).hooks().followDocumentChanges)
        follow(window);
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
        replayUpkeepDocumentDrafts(*state, false);
    };
    // Edits of pages closed while the server was away go out once it answers again.
    hooks.replayOnGatewayReconnect = [state] {
        if (state)
            replayUpkeepDocumentDrafts(*state, false);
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
        replayUpkeepDocumentDrafts(*state, true);
        followUpkeepDocumentChanges(*state);
    });
    if (SessionHost* host = window.sessionHost()) {
        QObject::connect(host, &SessionHost::sessionChanged, upkeep, [state](AccountSession* session) {
            if (!state || !session)
                return;
            replayUpkeepDocumentDrafts(*state, true);
            followUpkeepDocumentChanges(*state);
        });
    }
    ConnectivityNotifier& connectivity = window.read(connectivityProvider);
    upkeep->connectivityChanged(connectivity.state());
    listen(connectivity, upkeep, [upkeep](bool online) { upkeep->connectivityChanged(online); });
    return upkeep;
}

} // namespace tolvik
