// The services of a signed-in account that are not core members of its session, each made on
// first use over the session's members and the process's objects and destroyed with the session.
// Their classes live in folders the session builds on, so their ways in are defined here.

#include "database/companion/companion_cache_helper.h"
#include "database/sharing/share_cache_helper.h"
#include "database/wallet/currency_cache_helper.h"
#include "services/account/account_cleanup.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/process_sign_in.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/composer_service.h"
#include "services/chat/room_removals.h"
#include "services/chat/share/share_processor.h"
#include "services/chat/share/share_staging.h"
#include "services/chat/share/shared_media_queue.h"
#include "services/media/avatar_prefetch_service.h"
#include "services/media/media_cache_cleaner.h"
#include "services/media/media_manager.h"
#include "services/presence/presence_api.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"
#include "utils/async/spawn.h"

#include <QPointer>
#include <QStandardPaths>

namespace tolvik {

ComposerService& ComposerService::of(AccountSession& session)
{
    return sessionService<ComposerService>(
        session, [](AccountSession& owner) { return std::make_unique<ComposerService>(&owner.process().preferences); });
}

PresenceApi& PresenceApi::of(AccountSession& session)
{
    return sessionService<PresenceApi>(session, [](AccountSession& owner) {
        return std::make_unique<PresenceApi>(owner.credentials().currentToken, owner.process().transport);
    });
}

MediaCacheCleaner& MediaCacheCleaner::of(AccountSession& session)
{
    return sessionService<MediaCacheCleaner>(session, [](AccountSession& owner) {
        const SessionFolders& folders = owner.process().folders;
        QString root = folders.mediaCacheRoot ? folders.mediaCacheRoot(owner.userId()) : defaultRootFolder();
        // The records belong to the session, which outlives the cleaner it owns.
        std::shared_ptr<MediaCacheIndex> records(std::shared_ptr<MediaCacheIndex>(), &owner.media());
        return std::make_unique<MediaCacheCleaner>(std::move(root), std::move(records));
    });
}

AvatarPrefetchService& AvatarPrefetchService::of(AccountSession& session)
{
    return sessionService<AvatarPrefetchService>(session, [](AccountSession& owner) {
        return std::make_unique<AvatarPrefetchService>(teamAvatarsFrom(owner.teamCache()),
                                                       downloaderInto(owner.profileImages()));
    });
}

RoomRemovals& RoomRemovals::of(AccountSession& session)
{
    return sessionService<RoomRemovals>(session, [](AccountSession&) { return std::make_unique<RoomRemovals>(); });
}

MediaPrefetchService& MediaPrefetchService::of(AccountSession& session)
{
    return sessionService<MediaPrefetchService>(session, [](AccountSession& owner) {
        return std::make_unique<MediaPrefetchService>(Options{&owner.signedMedia(), &owner.chatImageFiles(),
                                                              &owner.chatAudioFiles(), &owner.chatFiles()});
    });
}

ChatShareStagingStore& ChatShareStagingStore::of(AccountSession& session)
{
    return sessionService<ChatShareStagingStore>(session,
                                                 [](AccountSession&) { return std::make_unique<ChatShareStagingStore>(); });
}

ShareProcessor& ShareProcessor::of(AccountSession& session)
{
    // The queue first: it is destroyed after the processor that reads it.
    SharedMediaQueue& queue = SharedMediaQueue::of(session);
    return sessionService<ShareProcessor>(session, [&queue](AccountSession& owner) {
        ShareProcessorOptions options;
        // The account's user: the sign-in's record while it is this account's (its name), else the
        // bound id and e-mail; never another account's.
        options.sessionUser = [account = &owner]() -> std::optional<AuthUser> {
            const std::optional<AuthSession> signedIn = process_sign_in::session();
            if (signedIn && signedIn->user && signedIn->user->id == account->userId())
                return signedIn->user;
            AuthUser user;
            user.id = account->userId();
            if (account->credentials().email)
                user.email = account->credentials().email();
            return user;
        };
        options.chat = &owner.chat();
        options.queue = &queue;
        return std::make_unique<ShareProcessor>(std::move(options));
    });
}

SharedMediaQueue& SharedMediaQueue::of(AccountSession& session)
{
    return sessionService<SharedMediaQueue>(session, [](AccountSession& owner) {
        const SessionFolders& folders = owner.process().folders;
        const QString root = folders.mediaCacheRoot ? folders.mediaCacheRoot(owner.userId())
                                                    : QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        auto queue = std::make_unique<SharedMediaQueue>(stagingFolderIn(root));
        queue->attachTo(owner);
        return queue;
    });
}

SharedMediaQueue& SharedMediaQueue::handTo(AccountSession& session, std::unique_ptr<SharedMediaQueue> queue)
{
    if (!queue)
        return of(session);
    return sessionService<SharedMediaQueue>(session, [&queue](AccountSession& owner) {
        queue->attachTo(owner);
        return std::move(queue);
    });
}

void SharedMediaQueue::attachTo(AccountSession& session)
{
    AccountSession* owner = &session;
    // Resolved at each send: the processor reads the queue, so it is made after it.
    Sender sender = [owner](ShareQueueItem item) { return ShareProcessor::of(*owner).sendOne(std::move(item)); };
    // The leaving account's queue closes at sign-out and at a switch (the next one's is opened for it).
    const QPointer<SharedMediaQueue> self(this);
    const auto close = [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self)
            co_await self->detach();
    };
    session.teardown().add(AccountSlot::ShareQueueDetach, close);
    session.teardown().add(AccountSlot::ShareQueueReopen, close);
    if (isOpen() || _opening)
        setSender(std::move(sender));
    else
        spawn(init(std::move(sender), session.userId()), "share queue of the account");
}

// One file each for the process, read by one account at a time.
CurrencyCacheHelper& CurrencyCacheHelper::of(AccountSession& session)
{
    return sessionService<CurrencyCacheHelper>(session, [](AccountSession&) { return std::make_unique<CurrencyCacheHelper>(); });
}

ShareCacheHelper& ShareCacheHelper::of(AccountSession& session)
{
    return sessionService<ShareCacheHelper>(session, [](AccountSession&) { return std::make_unique<ShareCacheHelper>(); });
}

CompanionCacheHelper& CompanionCacheHelper::of(AccountSession& session)
{
    return sessionService<CompanionCacheHelper>(session,
                                                [](AccountSession&) { return std::make_unique<CompanionCacheHelper>(); });
}

} // namespace tolvik
