#include "providers/chat/composer/link_previews_notifier.h"

#include "providers/auth/auth_notifier.h"
#include "providers/documents/open_documents.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/tasks/task_notifier.h"
#include "providers/session/account_session_provider.h"
#include "services/session/account_session.h"
#include "services/tasks/task_service.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"

namespace tolvik {

LinkPreviewsNotifier::LinkPreviewsNotifier(InternalLinkPreviewSource::Fetcher fetcher, InternalLinkPreviewCache cache)
    : StateNotifier(std::nullopt), _cache(cache), _previews(std::move(fetcher))
{
}

void LinkPreviewsNotifier::setUser(const std::optional<QString>& userId)
{
    if (userId == state())
        return;
    // Loads still out for the last account are dropped by the clear. Signed
    // out, previews are kept under "_", apart from every account's.
    _previews.clear();
    _previews.setPersistence(userId.value_or(QStringLiteral("_")), &_cache);
    setState(userId);
}

const Provider<LinkPreviewsNotifier> linkPreviewsProvider{"linkPreviewsProvider", [](StateContainer& c) {
    auto notifier = std::make_unique<LinkPreviewsNotifier>();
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
    raw->previews()->setLocalSources(std::move(local));
    listen(auth, raw, [raw](const AppAuthState& state) { raw->setUser(state.signedInUserId()); });
    return notifier;
}};

} // namespace tolvik
