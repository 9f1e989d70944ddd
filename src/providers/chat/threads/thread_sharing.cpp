#include "providers/chat/threads/thread_sharing.h"

#include "providers/session/account_session_provider.h"
#include "services/session/account_session.h"

namespace tolvik {

QCoro::Task<Json> ThreadSharing::preview(QString threadId, ThreadShareTarget target) const
{
    return _api->previewThreadShare(std::move(threadId), std::move(target));
}

QCoro::Task<Json> ThreadSharing::share(QString threadId, ThreadShareTarget target) const
{
    return _api->shareThread(std::move(threadId), std::move(target));
}

QCoro::Task<QList<Json>> ThreadSharing::placements(QString threadId) const
{
    return _api->listThreadPlacements(std::move(threadId));
}

QCoro::Task<QStringList> ThreadSharing::unshare(QString threadId, QString placementId) const
{
    return _api->unshareThread(std::move(threadId), std::move(placementId));
}

ThreadSharing threadSharingOf(AccountSession& session)
{
    return ThreadSharing(session.api());
}

std::optional<ThreadSharing> threadSharingOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? std::optional<ThreadSharing>(threadSharingOf(*session)) : std::nullopt;
}

} // namespace tolvik
