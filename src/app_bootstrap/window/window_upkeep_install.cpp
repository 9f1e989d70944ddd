#include "app_bootstrap/window/window_upkeep_install.h"

#include "providers/agents/ai_mode_notifier.h"
#include "providers/cache/window_upkeep_hooks.h"
#include "providers/community/community_feed.h"
#include "providers/companion/all_companion_notifier.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/documents/document_actions.h"
#include "providers/documents/document_realtime.h"
#include "providers/documents/open_documents.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "services/agents/agent_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/documents/document_editor_flushes.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <QLoggingCategory>
#include <QSet>

#include <exception>

namespace tolvik {

Q_LOGGING_CATEGORY(lcWindowUpkeepInstall, "tolvik.cache.orchestrator")

namespace {

void refreshWindowHolders(StateContainer& state)
{
    try {
        spawn(state.read(myTeamsProvider).refreshTeams(), "cache refresh teams");
        spawn(state.read(myProfileNotifierProvider).refreshProfile(), "cache refresh profile");
        spawn(state.read(allCompanionProvider).refreshCompanion(), "cache refresh companion");
        spawn(state.read(allCommunityProvider).refreshFeed(), "cache refresh community");
    } catch (const std::exception& error) {
        qCWarning(lcWindowUpkeepInstall) << "refresh failed to start:" << error.what();
    }
}

QCoro::Task<Json> windowUpkeepAiUsage(StateContainer& state)
{
    // Read before the first wait: the window may be gone by the answer.
    AgentService* agents = state.read(agentServiceProvider).state();
    if (!agents)
        throw NotSignedInException();
    co_return co_await agents->getAIUsage(30);
}

// Unsent document edits of documents no page shows (an open one resends through its session).
// At a start the documents the window will show may not have their pages yet, which restore
// their drafts themselves; once running, a document is left to its page only while it has one:
// one left while the server was away is still open in the window, but its page and session are
// gone, and nothing else would send its draft.
void replayWindowDocumentDrafts(StateContainer& window, bool atStart)
{
    QSet<QString> open;
    if (atStart)
        open = window.read(liveDocumentEditorsProvider).state();
    if (AccountSession* session = sessionOf(window))
        open.unite(DocumentEditorFlushes::of(*session).openDocumentIds());
    spawn(window.read(documentActionsProvider).replayDrafts(open), "documents.drafts_replay");
}

// Document changes made elsewhere reach the list and the panes from the account's first frame on.
void followWindowDocumentChanges(StateContainer& window)
{
    if (sessionOf(window))
        window.read(documentRealtimeNotifierProvider);
}

} // namespace

void prefetchWindowHolders(StateContainer& state)
{
    try {
        // Reading creates the holder, which loads its cached list and then the server's.
        state.read(myTeamsProvider);
        state.read(myProfileNotifierProvider);
        state.read(allCompanionProvider);
        state.read(allCommunityProvider);
    } catch (const std::exception& error) {
        qCWarning(lcWindowUpkeepInstall) << "prefetch failed:" << error.what();
    }
}

void installWindowUpkeepHooks(StateContainer& state)
{
    WindowUpkeepHooksHolder& holder = state.read(windowUpkeepHooksProvider);
    WindowUpkeepHooks hooks = holder.hooks();
    hooks.refreshHolders = [](StateContainer& at) { refreshWindowHolders(at); };
    hooks.fetchAiUsage = [](StateContainer& at) { return windowUpkeepAiUsage(at); };
    hooks.replayDocumentDrafts = [](StateContainer& at, bool atStart) { replayWindowDocumentDrafts(at, atStart); };
    hooks.followDocumentChanges = [](StateContainer& at) { followWindowDocumentChanges(at); };
    holder.install(std::move(hooks));
}

} // namespace tolvik
