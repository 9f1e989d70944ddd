#include "services/session/session_service.h"

#include "database/cache/app_cache_database.h"
#include "services/account/account_cleanup.h"
#include "services/cache/chat_cache_manager.h"
#include "services/gateway/call_rings.h"
#include "services/gateway/chat_gateway.h"
#include "services/generative_ai/generative_ai_service.h"
#include "services/notifications/fcm_service.h"
#include "services/link_preview/link_preview_service.h"
#include "services/notifications/realtime_notification_service.h"
#include "services/search/search_cache_service.h"
#include "services/session/process_context.h"
#include "services/sync/prefetch_service.h"
#include "services/sync/sync_coordinator.h"
#include "services/sync/sync_status_store.h"
#include "utils/async/spawn.h"

// How a session makes the services of its account that are not its core members: each is made
// from the session's members the first time it is asked for, and goes with the session. They live
// here, beside the session, so the services themselves never reach up to it.

namespace tolvik {

SyncStatusStore& SyncStatusStore::of(AccountSession& session)
{
    return sessionService<SyncStatusStore>(session, [](AccountSession&) {
        return std::make_unique<SyncStatusStore>(AppCacheDatabase::instance());
    });
}

PrefetchService& PrefetchService::of(AccountSession& session)
{
    return sessionService<PrefetchService>(session, [](AccountSession& owner) {
        auto service = std::make_unique<PrefetchService>(owner.syncRegistry(), SyncStatusStore::of(owner));
        // No prefetch of the leaving user's data runs or starts after sign-out.
        PrefetchService* made = service.get();
        service->_removeTeardown = owner.teardown().add(AccountSlot::SyncEngineDispose,
                                                        [made](AccountSlotContext) -> QCoro::Task<void> {
            made->resetForSignOut();
            co_return;
        });
        return service;
    });
}

SyncCoordinator& SyncCoordinator::of(AccountSession& session)
{
    return sessionService<SyncCoordinator>(session, [](AccountSession& owner) {
        Hooks hooks;
        AccountSession* account = &owner;
        hooks.prefetch = [account] { spawn(PrefetchService::of(*account).prefetchAll(), "sync prefetch"); };
        hooks.wake = [account] { account->gateway().wake(); };
        hooks.onGatewayReconnect = [account](std::function<void()> hook) {
            return account->gateway().onReconnect(std::move(hook));
        };
        auto coordinator = std::make_unique<SyncCoordinator>(std::move(hooks));
        SyncCoordinator* made = coordinator.get();
        coordinator->_removeTeardown = owner.teardown().add(AccountSlot::SyncEngineDispose,
                                                            [made](AccountSlotContext) -> QCoro::Task<void> {
            made->resetForSignOut();
            co_return;
        });
        return coordinator;
    });
}

SearchCacheService& SearchCacheService::of(AccountSession& session)
{
    return sessionService<SearchCacheService>(session, [](AccountSession&) { return std::make_unique<SearchCacheService>(); });
}

ChatCacheManager& ChatCacheManager::of(AccountSession& session)
{
    return sessionService<ChatCacheManager>(session, [](AccountSession& s) {
        return std::make_unique<ChatCacheManager>(s.chatImageFiles(), s.profileImageFiles(), s.chatAudioFiles(),
                                                  s.chatFiles(), LinkPreviewService::instance(),
                                                  SearchCacheService::of(s));
    });
}

GenerativeAiService& GenerativeAiService::of(AccountSession& session)
{
    return sessionService<GenerativeAiService>(session, [](AccountSession& owner) {
        auto service = std::make_unique<GenerativeAiService>();
        GenerativeAiService* made = service.get();
        service->_removeTeardown = owner.teardown().add(AccountSlot::AiSettingsClear,
                                                        [made](AccountSlotContext) -> QCoro::Task<void> {
            made->resetForSignOut();
            co_return;
        });
        return service;
    });
}

RealtimeNotificationService& RealtimeNotificationService::of(AccountSession& session)
{
    return sessionService<RealtimeNotificationService>(session, [](AccountSession& owner) {
        return std::make_unique<RealtimeNotificationService>(owner.inboxRouter());
    });
}

SupabaseListenerService& SupabaseListenerService::of(AccountSession& session)
{
    return sessionService<SupabaseListenerService>(session, [](AccountSession& owner) {
        return std::make_unique<SupabaseListenerService>(
            realtimeListenerPorts(owner.gateway(), owner.inboxRouter(), owner.unreadCounts()));
    });
}


FCMService& FCMService::of(AccountSession& session)
{
    return sessionService<FCMService>(session, [](AccountSession& owner) {
        FCMServiceOptions options;
        options.channels = &owner.process().host;
        options.transport = &owner.process().transport;
        const SessionCredentials& credentials = owner.credentials();
        if (credentials.currentToken)
            options.accessToken = credentials.currentToken;
        options.signedInUserId = [userId = owner.userId()]() -> std::optional<QString> { return userId; };
        auto service = std::make_unique<FCMService>(std::move(options));
        // This device stops receiving the leaving user's alerts; the user is still signed in here.
        FCMService* made = service.get();
        service->_removeTeardown = owner.teardown().add(AccountSlot::PushTokensRelease,
                                                        [made](AccountSlotContext) -> QCoro::Task<void> {
            co_await made->cleanupDeviceTokens();
        });
        return service;
    });
}

} // namespace tolvik
