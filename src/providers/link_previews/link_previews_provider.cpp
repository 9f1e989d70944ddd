#include "providers/link_previews/link_previews_provider.h"

#include "providers/auth/auth_notifier.h"
#include "providers/documents/open_documents.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/tasks/task_service.h"

namespace tolvik {

const Provider<LinkPreviewsNotifier> linkPreviewsProvider{"linkPreviewsProvider", [](StateContainer& c) {
    // Asked as the account signed in on the window when each preview loads.
    auto notifier = std::make_unique<LinkPreviewsNotifier>(InternalLinkPreviewSource::backendFetcher(windowTokensAtCall(c)));
    AuthNotifier& auth = c.read(authProvider);
    notifier->setUser(auth.state().signedInUserId());
    LinkPreviewsNotifier* raw = notifier.get();
    // Read when a preview loads, so they are the window's current account's.
    InternalLinkLocalSources local;
    local.loadedTasks = [&c] { return c.read(taskProvider).state().tasks; };
    local.fetchTask = [&c](QString id) -> QCoro::Task<std::optional<Task>> {
        // Signed out nothing is asked.
        AccountSession* session = sessionOf(c);
        if (!session)
            co_return std::nullopt;
        QCoro::Task<std::optional<Task>> fetching = TaskService::of(*session).getTaskById(std::move(id));
        co_return co_await std::move(fetching);
    };
    local.readDocument = [&c](QString id) { return c.read(documentProvider).read(std::move(id)); };
    local.upcomingMeetings = [&c] { return c.read(meetingsProvider).state().upcoming; };
    local.now = [&c] { return sessionOrNoAccount(c)->process().clock.now(); };
    raw->previews()->setLocalSources(std::move(local));
    listen(auth, raw, [raw](const AppAuthState& state) { raw->setUser(state.signedInUserId()); });
    // A document edited in a pane shows its new title and text on the cards that link to it.
    listen(c.read(openDocumentsProvider), raw, [raw](const OpenDocuments& open) {
        for (const std::optional<OpenDocument>& pane : {open.primary, open.secondary}) {
            if (pane)
                raw->previews()->takeLocal({InternalLinkKind::Document, pane->document.id},
                                           documentToPreview(pane->document));
        }
    });
    return notifier;
}};

} // namespace tolvik
