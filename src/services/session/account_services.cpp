// The services of a signed-in account that are not core members of its session, each made on
// first use over the session's members and the process's objects and destroyed with the session.
// Their classes live in folders the session builds on, so their ways in are defined here.

#include "database/cache/app_cache_database.h"
#include "database/cache/user_key_value_cache.h"
#include "database/cache/document_cache_helper.h"
#include "database/companion/companion_cache_helper.h"
#include "database/community/community_cache_helper.h"
#include "database/sharing/share_cache_helper.h"
#include "database/tasks/task_cache_helper.h"
#include "database/wallet/currency_cache_helper.h"
#include "services/account/account_cleanup.h"
#include "services/api/api_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth_http/dio_service.h"
#include "services/cache/chat_cache_manager.h"
#include "services/calendar/calendar_service.h"
#include "platform/host_channels.h"
#include "services/chat/signed_upload.h"
#include "services/computers/live_gateway.h"
#include "services/calls/call_analysis_trigger.h"
#include "services/cache/media_prefetch_service.h"
#include "services/chat/composer_service.h"
#include "services/community/community_service.h"
#include "services/cycles/cycle_service.h"
#include "services/dashboard/attention_service.h"
#include "services/documents/document_comments_service.h"
#include "services/documents/document_draft_store.h"
#include "services/documents/document_service.h"
#include "services/documents/document_events_service.h"
#include "services/documents/document_editor_flushes.h"
#include "services/documents/document_editor_session.h"
#include "services/documents/pending_document_creates.h"
#include "services/entities/entity_draft_service.h"
#include "services/entities/entity_history_service.h"
#include "services/chat/room_removals.h"
#include "services/chat/share/share_processor.h"
#include "services/chat/share/share_staging.h"
#include "services/chat/share/shared_media_queue.h"
#include "services/calls/call_rings.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/generative_ai/generative_ai_service.h"
#include "services/goals/goals_service.h"
#include "services/library/library_tree_service.h"
#include "services/link_preview/link_preview_service.h"
#include "services/media/avatar_prefetch_service.h"
#include "services/media/media_cache_cleaner.h"
#include "services/media/media_manager.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "services/notifications/local_notification_service.h"
#include "services/meetings/meeting_notices.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/notifications/fcm_service.h"
#include "services/notifications/realtime_notification_service.h"
#include "services/presence/presence_api.h"
#include "services/search/search_cache_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_dio_tokens.h"
#include "services/session/session_service.h"
#include "services/sync/prefetch_service.h"
#include "services/sync/sync_coordinator.h"
#include "services/sync/sync_status_store.h"
#include "services/tasks/offline_task_sync_service.h"
#include "services/tasks/task_decisions_service.h"
#include "services/tasks/task_events_service.h"
#include "services/tasks/task_notification_service.h"
#include "services/tasks/task_service.h"
#include "services/users/user_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <QStandardPaths>

namespace tolvik {

ComposerService& ComposerService::of(AccountSession& session)
{
    return sessionService<ComposerService>(
        session, [](AccountSession& owner) {
            return std::make_unique<ComposerService>(owner.credentials().currentToken, &owner.process().preferences);
        });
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

KeptWriteSend OfflineTaskSyncService::keptWritesOf(AccountSession& session)
{
    return [&session](KeptWrite write) {
        return OfflineTaskSyncService::of(session).sendKept(std::move(write));
    };
}

KeptWritesRead OfflineTaskSyncService::keptReadsOf(AccountSession& session)
{
    return [&session] { return OfflineTaskSyncService::of(session).keptWaiting(); };
}

ScheduledCallService& ScheduledCallService::of(AccountSession& session)
{
    return sessionService<ScheduledCallService>(session, [](AccountSession& owner) {
        return std::make_unique<ScheduledCallService>(BackendJsonClient(owner.credentials().currentToken), owner.userId(),
                                                      &owner.process().clock);
    });
}

CalendarService& CalendarService::of(AccountSession& session)
{
    return sessionService<CalendarService>(session, [](AccountSession& owner) {
        UserKeyValueCache* cache = owner.userId().isEmpty() ? nullptr : &UserKeyValueCache::of(owner);
        return std::make_unique<CalendarService>(BackendJsonClient(owner.credentials().currentToken,
                                                                   QStringLiteral("/api/v1"), kReceiveTimeoutMs),
                                                 cache, owner.process().clock);
    });
}

AttentionService& AttentionService::of(AccountSession& session)
{
    return sessionService<AttentionService>(session, [](AccountSession& owner) {
        UserKeyValueCache* cache = owner.userId().isEmpty() ? nullptr : &UserKeyValueCache::of(owner);
        return std::make_unique<AttentionService>(BackendJsonClient(owner.credentials().currentToken), cache);
    });
}

GoalsService& GoalsService::of(AccountSession& session)
{
    return sessionService<GoalsService>(session, [](AccountSession& owner) {
        UserKeyValueCache* cache = owner.userId().isEmpty() ? nullptr : &UserKeyValueCache::of(owner);
        auto made = std::make_unique<GoalsService>(BackendJsonClient(owner.credentials().currentToken),
                                                   [&owner] { return std::optional<QString>(owner.userId()); }, cache);
        made->setKeptWrites(OfflineTaskSyncService::keptWritesOf(owner));
        return made;
    });
}

EntityDraftService& EntityDraftService::of(AccountSession& session)
{
    return sessionService<EntityDraftService>(session, [](AccountSession& owner) {
        UserKeyValueCache* cache = owner.userId().isEmpty() ? nullptr : &UserKeyValueCache::of(owner);
        return std::make_unique<EntityDraftService>(BackendJsonClient(owner.credentials().currentToken, QStringLiteral("/api")),
                                                    cache);
    });
}

EntityHistoryService& EntityHistoryService::of(AccountSession& session)
{
    return sessionService<EntityHistoryService>(
        session, [](AccountSession& owner) { return std::make_unique<EntityHistoryService>(owner.credentials().currentToken); });
}

CycleService& CycleService::of(AccountSession& session)
{
    return sessionService<CycleService>(session, [](AccountSession& owner) {
        auto made = std::make_unique<CycleService>(
            BackendJsonClient(owner.credentials().currentToken, QStringLiteral("/api/v1/cycles")), owner.process().clock);
        made->setKeptWrites(OfflineTaskSyncService::keptWritesOf(owner));
        return made;
    });
}

TaskDecisionsService& TaskDecisionsService::of(AccountSession& session)
{
    return sessionService<TaskDecisionsService>(session, [](AccountSession& owner) {
        return std::make_unique<TaskDecisionsService>(BackendJsonClient(owner.credentials().currentToken));
    });
}

TaskService& TaskService::of(AccountSession& session)
{
    return sessionService<TaskService>(session, [](AccountSession& owner) {
        // The ETag map is the account's: it goes with the session.
        return std::make_unique<TaskService>(
            BackendJsonClient(owner.credentials().currentToken, QStringLiteral("/api/v1/tasks")),
            [&owner]() -> QCoro::Task<std::optional<User>> { return owner.users().getUserById(owner.userId()); },
            owner.process().clock, [&owner] { return std::optional<QString>(owner.userId()); });
    });
}

namespace {

// The sign-in's one shared refresh; a session without one sends with the token it has.
QCoro::Task<void> accountServicesRefreshForReplay(std::function<QCoro::Task<std::optional<QString>>()> refreshed)
{
    if (refreshed)
        co_await refreshed();
}

} // namespace

OfflineTaskSyncService& OfflineTaskSyncService::of(AccountSession& session)
{
    // The task client first: it is destroyed after the replay that sends through it.
    TaskService& tasks = TaskService::of(session);
    return sessionService<OfflineTaskSyncService>(session, [&tasks](AccountSession& owner) {
        return std::make_unique<OfflineTaskSyncService>(
            owner.taskCache(), tasks,
            [refreshed = owner.credentials().refreshedToken] { return accountServicesRefreshForReplay(refreshed); },
            owner.credentials().currentToken);
    });
}

DocumentEventsService& DocumentEventsService::of(AccountSession& session)
{
    return sessionService<DocumentEventsService>(session, [](AccountSession& owner) {
        return std::make_unique<DocumentEventsService>(
            [gateway = &owner.gateway()](const QString& userId, DocumentEventsService::InboxHandler handler) {
                return gateway->listenInbox(userId, std::move(handler));
            });
    });
}

DocumentCommentsService& DocumentCommentsService::of(AccountSession& session)
{
    return sessionService<DocumentCommentsService>(session, [](AccountSession& owner) {
        auto made = std::make_unique<DocumentCommentsService>(BackendJsonClient(owner.credentials().currentToken));
        made->setKeptWrites(OfflineTaskSyncService::keptWritesOf(owner), OfflineTaskSyncService::keptReadsOf(owner),
                            owner.userId());
        return made;
    });
}

TaskEventsService& TaskEventsService::of(AccountSession& session)
{
    return sessionService<TaskEventsService>(session, [](AccountSession& owner) {
        return std::make_unique<TaskEventsService>(
            [gateway = &owner.gateway()](const QString& userId, TaskEventsService::InboxHandler handler) {
                return gateway->listenInbox(userId, std::move(handler));
            });
    });
}

TaskNotificationService& TaskNotificationService::of(AccountSession& session)
{
    return sessionService<TaskNotificationService>(session, [](AccountSession& owner) {
        TaskNotificationServiceOptions options;
        options.accessToken = owner.credentials().currentToken;
        return std::make_unique<TaskNotificationService>(owner.process().transport, std::move(options));
    });
}

CallAnalysisTrigger& CallAnalysisTrigger::of(AccountSession& session)
{
    return sessionService<CallAnalysisTrigger>(
        session, [](AccountSession& owner) {
            ApiService* api = &owner.api();
            return std::make_unique<CallAnalysisTrigger>([api](QString id) { return api->analyzeSession(std::move(id)); });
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
            const std::optional<AuthUser> signedIn =
                account->credentials().user ? account->credentials().user() : std::nullopt;
            if (signedIn && signedIn->id == account->userId())
                return signedIn;
            AuthUser user;
            user.id = account->userId();
            if (account->credentials().email)
                user.email = account->credentials().email();
            return user;
        };
        options.chat = &owner.chat();
        // The processor is a part of the session: its members outlive it.
        options.keepUploaded = [account = &owner](const QString& path, const QString& contentType, const QString& url) {
            MediaCachePopulator::putForMime(
                ChatMediaFiles{account->chatImageFiles(), account->chatAudioFiles(), account->chatFiles()}, path,
                contentType, url);
        };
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
UserKeyValueCache& UserKeyValueCache::of(AccountSession& session)
{
    return sessionService<UserKeyValueCache>(session, [](AccountSession& owner) {
        return std::make_unique<UserKeyValueCache>(owner.cacheBinding(), owner.process().clock);
    });
}

CurrencyCacheHelper& CurrencyCacheHelper::of(AccountSession& session)
{
    return sessionService<CurrencyCacheHelper>(session, [](AccountSession& owner) { return std::make_unique<CurrencyCacheHelper>(owner.cacheBinding()); });
}

MeetingCaptureService& MeetingCaptureService::of(AccountSession& session)
{
    return sessionService<MeetingCaptureService>(session, [](AccountSession& owner) {
        ProcessContext& process = owner.process();
        MeetingCaptureQueueParts parts;
        parts.outbox = process.captureOutbox;
        parts.api = std::make_shared<const MeetingCaptureApi>(owner.credentials().currentToken);
        parts.userId = owner.userId();
        parts.clock = &process.clock;
        parts.scheduler = &process.scheduler;
        if (LocalNotificationService* banners = process.banners)
            parts.notices = [banners](int id, QString title, QString body, QString payload) {
                return banners->showNotice(id, std::move(title), std::move(body), std::move(payload));
            };
        parts.uploadTrack = [transport = &process.transport](QUrl url, QString filePath, QString contentType) {
            return uploadFileToSignedUrl(std::move(url), std::move(filePath), std::move(contentType), transport);
        };
        parts.invokeHost = [host = &process.host](QString method, QString argument) -> QCoro::Task<void> {
            co_await host->invoke(QStringLiteral("tolvik/mic_monitor"), std::move(method), Json(std::move(argument)));
        };
        // Until this platform's host answers "tolvik/mic_monitor", every call reads as unanswered.
        parts.callHost = [host = &process.host](QString method, Json arguments) -> QCoro::Task<std::optional<Json>> {
            co_return co_await host->invoke(QStringLiteral("tolvik/mic_monitor"), std::move(method), std::move(arguments));
        };
        parts.preferences = &process.preferences;
        parts.openMeetingRoom = [&owner](QString meetingId) -> QCoro::Task<std::optional<QString>> {
            co_return co_await ScheduledCallService::of(owner).openMeetingRoom(std::move(meetingId));
        };
        auto service = std::make_unique<MeetingCaptureService>(std::move(parts));
        // A recording in progress is stopped before the account's stores go; it stays queued for it.
        MeetingCaptureService* made = service.get();
        service->keepTeardownRemover(owner.teardown().add(AccountSlot::CallSessionsLeave,
                                                          [made](AccountSlotContext) -> QCoro::Task<void> {
            made->stopForSignOut();
            co_return;
        }));
        return service;
    });
}

MeetingLiveService& MeetingLiveService::of(AccountSession& session)
{
    MeetingCaptureService& capture = MeetingCaptureService::of(session);
    return sessionService<MeetingLiveService>(session, [&capture](AccountSession& owner) {
        ProcessContext& process = owner.process();
        MeetingLiveService::Parts parts;
        parts.capture = &capture;
        parts.inbox = &owner.inboxRouter();
        parts.clock = &process.clock;
        parts.scheduler = &process.scheduler;
        parts.makeUplink = [gateway = LiveGateway::over(owner.gateway())](QString sessionId,
                                                                         LiveTranscriptUplink::Ended onEnded) {
            return std::make_unique<LiveTranscriptUplink>(std::move(sessionId), gateway, std::move(onEnded));
        };
        parts.invokeNative = [host = &process.host](QString method, Json arguments) -> QCoro::Task<std::optional<Json>> {
            try {
                co_return co_await host->invoke(QStringLiteral("tolvik/mic_monitor"), std::move(method),
                                                std::move(arguments));
            } catch (...) {
                // A host without live audio: the service reads no answer.
                logCaughtFailure(logCategory("meeting_capture.live"), "the live audio host call", QtDebugMsg);
                co_return std::nullopt;
            }
        };
        return std::make_unique<MeetingLiveService>(std::move(parts));
    });
}

MeetingNotices& MeetingNotices::of(AccountSession& session)
{
    return sessionService<MeetingNotices>(session, [](AccountSession& owner) {
        Parts parts;
        parts.service = &MeetingCaptureService::of(owner);
        parts.clock = &owner.process().clock;
        // A host without the channel simply shows nothing.
        parts.invokeHost = [host = &owner.process().host](QString method, Json arguments) -> QCoro::Task<void> {
            try {
                co_await host->invoke(MeetingNotices::kChannel, std::move(method), std::move(arguments));
            } catch (const std::exception& error) {
                logInfo("meeting_notices", QStringLiteral("the host did not take the call: ") + QString::fromUtf8(error.what()));
            }
        };
        return std::make_unique<MeetingNotices>(std::move(parts));
    });
}

ShareCacheHelper& ShareCacheHelper::of(AccountSession& session)
{
    return sessionService<ShareCacheHelper>(session, [](AccountSession& owner) { return std::make_unique<ShareCacheHelper>(owner.cacheBinding()); });
}

CompanionCacheHelper& CompanionCacheHelper::of(AccountSession& session)
{
    return sessionService<CompanionCacheHelper>(session,
                                                [](AccountSession& owner) { return std::make_unique<CompanionCacheHelper>(owner.cacheBinding()); });
}

CommunityCacheHelper& CommunityCacheHelper::of(AccountSession& session)
{
    return sessionService<CommunityCacheHelper>(session,
                                                [](AccountSession& owner) { return std::make_unique<CommunityCacheHelper>(owner.cacheBinding()); });
}

CommunityService& CommunityService::of(AccountSession& session)
{
    return sessionService<CommunityService>(session, [](AccountSession& owner) {
        return std::make_unique<CommunityService>(BackendJsonClient(owner.credentials().currentToken), &owner.gateway());
    });
}

DocumentService& DocumentService::of(AccountSession& session)
{
    return sessionService<DocumentService>(session, [](AccountSession& owner) {
        const std::optional<QString> user =
            owner.userId().isEmpty() ? std::nullopt : std::optional<QString>(owner.userId());
        auto grants = std::make_shared<DioService>(DioService::defaultOptions(), &owner.process().transport,
                                                   sessionDioTokens(owner.credentials()));
        return std::make_unique<DocumentService>(owner.credentials().currentToken, [user] { return user; },
                                                 owner.process().clock, std::move(grants));
    });
}

DocumentCacheHelper& DocumentCacheHelper::of(AccountSession& session)
{
    return sessionService<DocumentCacheHelper>(session, [](AccountSession& owner) { return std::make_unique<DocumentCacheHelper>(owner.cacheBinding()); });
}

LibraryTreeService& LibraryTreeService::of(AccountSession& session)
{
    return sessionService<LibraryTreeService>(session, [](AccountSession& owner) {
        auto made = std::make_unique<LibraryTreeService>(BackendJsonClient(owner.credentials().currentToken),
                                                         owner.process().clock);
        made->setKeptWrites(OfflineTaskSyncService::keptWritesOf(owner));
        return made;
    });
}

DocumentDraftStore& DocumentDraftStore::of(AccountSession& session)
{
    return sessionService<DocumentDraftStore>(session, [](AccountSession& owner) {
        return std::make_unique<DocumentDraftStore>(DocumentCacheHelper::of(owner));
    });
}

DocumentEditorSessions& DocumentEditorSessions::of(AccountSession& session)
{
    return sessionService<DocumentEditorSessions>(session, [](AccountSession&) { return std::make_unique<DocumentEditorSessions>(); });
}

DocumentEditorFlushes& DocumentEditorFlushes::of(AccountSession& session)
{
    return sessionService<DocumentEditorFlushes>(session, [](AccountSession&) { return std::make_unique<DocumentEditorFlushes>(); });
}

PendingDocumentCreates& PendingDocumentCreates::of(AccountSession& session)
{
    return sessionService<PendingDocumentCreates>(session,
                                                  [](AccountSession&) { return std::make_unique<PendingDocumentCreates>(); });
}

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
                                                  s.chatFiles(),
                                                  [previews = &LinkPreviewService::of(s)] { previews->clearCache(); },
                                                  SearchCacheService::of(s));
    });
}

GenerativeAiService& GenerativeAiService::of(AccountSession& session)
{
    return sessionService<GenerativeAiService>(session, [](AccountSession& owner) {
        auto service = std::make_unique<GenerativeAiService>(
            GenerativeAiService::backendClients(owner.credentials().currentToken));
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
        options.accessToken = owner.credentials().currentToken;
        options.signedInUserId = [userId = owner.userId()]() -> std::optional<QString> { return userId; };
        auto service = std::make_unique<FCMService>(std::move(options));
        // This device stops receiving the leaving user's alerts; the user is still signed in here.
        FCMService* made = service.get();
        service->_removeTeardown = owner.teardown().add(AccountSlot::PushTokensRelease,
                                                        [made](AccountSlotContext) -> QCoro::Task<void> {
            // At sign-out: a service out of reach does not hold the sign-in screen back; the
            // device's registration is then left for the service to expire.
            co_await made->cleanupDeviceTokens(FCMService::kSignOutWaitMs);
        });
        return service;
    });
}

} // namespace tolvik
