#include "services/session/account_session.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/teams/team_cache_helper.h"
#include "services/account/account_cleanup.h"
#include "services/api/api_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/signed_media_url_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/chat_gateway_connection.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/unread_counts.h"
#include "services/media/image_dimension_cache.h"
#include "services/media/media_manager.h"
#include "services/media/profile_image_cache.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/presence/active_presence_service.h"
#include "services/presence/gateway_presence_service.h"
#include "services/session/process_context.h"
#include "services/sync/chat_action_sync_processor.h"
#include "services/sync/message_sync_processor.h"
#include "services/sync/offline_upload_sync_service.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_registry.h"
#include "services/teams/team_event_feed.h"
#include "services/teams/team_service.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"

#include <vector>

namespace tolvik {

// A member the session uses: the borrowed one, else one it makes and keeps in `own`.
template <typename T, typename Make>
T* accountSessionMember(T* borrowed, std::unique_ptr<T>& own, Make&& make)
{
    if (borrowed)
        return borrowed;
    own = make();
    return own.get();
}

// The owned members are declared in construction order: each reads only members made before
// it, so the reverse order of destruction never leaves one reading a freed neighbour.
struct AccountSession::Members
{
    Members(ProcessContext& process, const SessionCredentials& credentials, const SessionBorrowed& borrowed);

    AccountSlots teardown;
    std::unique_ptr<ChatDatabaseHelper> ownDatabase;
    std::unique_ptr<StableKeyCacheManager> ownImageFiles;
    std::unique_ptr<StableKeyCacheManager> ownAudioFiles;
    std::unique_ptr<StableKeyCacheManager> ownFiles;
    std::unique_ptr<StableKeyCacheManager> ownProfileFiles;
    std::unique_ptr<ProfileImageCache> ownProfileImages;
    std::unique_ptr<ImageDimensionCache> ownImageDimensions;
    std::unique_ptr<ChatGateway> ownGateway;
    std::unique_ptr<ChatInboxRouter> ownInboxRouter;
    std::unique_ptr<WorkspaceUnreadCounts> ownUnreadCounts;
    std::unique_ptr<ChatService> ownChat;
    std::unique_ptr<SignedMediaUrlService> ownSignedMedia;
    std::unique_ptr<ApiService> ownApi;
    std::unique_ptr<ChatOutboxCache> ownOutboxCache;
    std::unique_ptr<OutboxRegistry> ownOutbox;
    std::unique_ptr<MediaManager> ownMedia;
    std::unique_ptr<OfflineUploadSyncService> ownUploads;
    std::unique_ptr<SyncRegistry> ownSyncRegistry;
    std::shared_ptr<ChatActionSyncProcessor> actionSync;
    std::shared_ptr<MessageSyncProcessor> messageSync;
    std::unique_ptr<SyncEngine> ownSyncEngine;
    std::unique_ptr<ActivePresenceService> ownActivePresence;
    std::unique_ptr<GatewayPresenceService> ownPresence;
    std::unique_ptr<GatewayIdentityService> ownIdentities;
    std::unique_ptr<UserCacheHelper> ownUserCache;
    std::unique_ptr<UserService> ownUsers;
    std::unique_ptr<TeamCacheHelper> ownTeamCache;
    std::unique_ptr<TeamService> ownTeams;
    std::unique_ptr<TeamEventFeed> ownTeamEvents;

    ChatDatabaseHelper* database = nullptr;
    StableKeyCacheManager* imageFiles = nullptr;
    StableKeyCacheManager* audioFiles = nullptr;
    StableKeyCacheManager* files = nullptr;
    StableKeyCacheManager* profileFiles = nullptr;
    ProfileImageCache* profileImages = nullptr;
    ImageDimensionCache* imageDimensions = nullptr;
    ChatGateway* gateway = nullptr;
    ChatInboxRouter* inboxRouter = nullptr;
    WorkspaceUnreadCounts* unreadCounts = nullptr;
    ChatService* chat = nullptr;
    SignedMediaUrlService* signedMedia = nullptr;
    ApiService* api = nullptr;
    ChatOutboxCache* outboxCache = nullptr;
    OutboxRegistry* outbox = nullptr;
    MediaManager* media = nullptr;
    OfflineUploadSyncService* uploads = nullptr;
    SyncRegistry* syncRegistry = nullptr;
    SyncEngine* syncEngine = nullptr;
    ActivePresenceService* activePresence = nullptr;
    GatewayPresenceService* presence = nullptr;
    GatewayIdentityService* identities = nullptr;
    UserCacheHelper* userCache = nullptr;
    UserService* users = nullptr;
    TeamCacheHelper* teamCache = nullptr;
    TeamService* teams = nullptr;
    TeamEventFeed* teamEvents = nullptr;

    // Upper layers' parts: destroyed before everything above.
    std::vector<std::unique_ptr<SessionPart>> parts;
    bool borrows = false;
    bool started = false;
    bool closed = false;

    static SyncEngine::Stages stages(Members& m);
};

// The drain's stages over this account's database, outbox and uploads (the engine's defaults
// reach the process-wide ones).
SyncEngine::Stages AccountSession::Members::stages(Members& m)
{
    SyncEngine::Stages stages;
    std::shared_ptr<ChatActionSyncProcessor> actions = m.actionSync;
    std::shared_ptr<MessageSyncProcessor> messages = m.messageSync;
    stages.drainChatActions = [actions] { return actions->drainChatActionQueue(); };
    stages.drainOfflineMessages = [messages] { return messages->drainOfflineMessageQueue(); };
    stages.processPendingMessages = [messages] { return messages->processPendingMessages(); };
    stages.messagesPending = [messages] { return messages->hasPendingWork(); };
    stages.messagesSignedOut = [messages] { return messages->signedOut(); };
    OfflineUploadSyncService* uploads = m.uploads;
    stages.syncUploads = [uploads] { return uploads->syncPendingUploads(); };
    stages.uploadsPending = [uploads] { return uploads->hasPendingWork(); };
    stages.uploadsBlockedOnSignIn = [uploads] { return uploads->blockedOnSignIn(); };
    ChatDatabaseHelper* database = m.database;
    stages.chatActionsPending = [database]() -> QCoro::Task<bool> {
        const QList<Json> rows = co_await database->queues().getPendingChatActions();
        co_return !rows.isEmpty();
    };
    stages.retryExhausted = [database] { return database->queues().hasRetryExhaustedWork(); };
    stages.resetStuck = [database](bool chatActionsToo) -> QCoro::Task<void> {
        ChatSendQueueStore& queues = database->queues();
        co_await queues.resetStuckUploadsForRetry();
        co_await queues.resetStuckMessagesForRetry();
        if (chatActionsToo)
            co_await queues.resetStuckChatActionsForRetry();
    };
    OutboxRegistry* outbox = m.outbox;
    stages.releaseGeneration = [outbox] { return outbox->releaseEpoch(); };
    return stages;
}

AccountSession::Members::Members(ProcessContext& process, const SessionCredentials& credentials,
                                 const SessionBorrowed& b)
{
    const QString userId = credentials.userId;
    database = accountSessionMember(b.chatDatabase, ownDatabase, [&] {
        return std::make_unique<ChatDatabaseHelper>(
            [file = process.folders.chatDatabaseFile(userId)] { return file; });
    });
    const QString mediaRoot = process.folders.mediaCacheRoot(userId);
    imageFiles = accountSessionMember(b.chatImageFiles, ownImageFiles,
                                      [&] { return ChatImageCacheManager::make(mediaRoot, &process.transport); });
    audioFiles = accountSessionMember(b.chatAudioFiles, ownAudioFiles,
                                      [&] { return ChatAudioCacheManager::make(mediaRoot, &process.transport); });
    files = accountSessionMember(b.chatFiles, ownFiles,
                                 [&] { return ChatFileCacheManager::make(mediaRoot, &process.transport); });
    profileFiles = accountSessionMember(b.profileImageFiles, ownProfileFiles,
                                        [&] { return ProfileImageCacheManager::make(mediaRoot, &process.transport); });
    profileImages = accountSessionMember(b.profileImages, ownProfileImages,
                                         [&] { return std::make_unique<ProfileImageCache>(*profileFiles); });
    imageDimensions = accountSessionMember(b.imageDimensions, ownImageDimensions,
                                           [&] { return std::make_unique<ImageDimensionCache>(&process.preferences); });
    gateway = accountSessionMember(b.gateway, ownGateway, [&] {
        // The connection speaks as this session's user, with its tokens, not the process's sign-in.
        return std::make_unique<ChatGateway>(
            [freshToken = credentials.freshToken](const QString& backendUrl, const std::optional<QString>& user) {
                GatewayClientOptions options;
                options.tokenSource = freshToken;
                return makeGatewayClientConnection(backendUrl, user, options);
            },
            [userId]() -> std::optional<QString> { return userId; });
    });
    inboxRouter = accountSessionMember(b.inboxRouter, ownInboxRouter,
                                       [&] { return std::make_unique<ChatInboxRouter>(gateway); });
    unreadCounts = accountSessionMember(b.unreadCounts, ownUnreadCounts,
                                        [] { return std::make_unique<WorkspaceUnreadCounts>(); });
    chat = accountSessionMember(b.chat, ownChat, [&] {
        ChatServiceOptions options;
        options.currentToken = credentials.currentToken;
        options.freshToken = credentials.freshToken;
        options.signedInUserId = [userId]() -> std::optional<QString> { return userId; };
        options.transport = &process.transport;
        options.chatCache = database;
        // Marks ride this session's own connection, never the process's.
        options.receiptGateway = [gw = gateway] { return gw->client(); };
        return std::make_unique<ChatService>(std::move(options));
    });
    signedMedia = accountSessionMember(b.signedMedia, ownSignedMedia, [&] {
        return std::make_unique<SignedMediaUrlService>(
            SignedMediaUrlServiceOptions{credentials.currentToken, &process.transport});
    });
    api = accountSessionMember(b.api, ownApi, [&] {
        ApiService::Options options;
        options.token = credentials.currentToken;
        options.freshToken = credentials.freshToken;
        options.transport = &process.transport;
        return std::make_unique<ApiService>(std::move(options));
    });
    outboxCache = accountSessionMember(b.outboxCache, ownOutboxCache, [&] {
        const QString folder = process.folders.outboxFolder(userId);
        return std::make_unique<ChatOutboxCache>(folder.isEmpty() ? std::nullopt : std::optional<QString>(folder));
    });
    outbox = accountSessionMember(b.outbox, ownOutbox, [&] {
        // The queues sit in the account's folder, their sync copies in its database.
        const QString folder = process.folders.outboxFolder(userId);
        return std::make_unique<OutboxRegistry>(
            folder.isEmpty() ? std::nullopt : std::optional<QString>(folder),
            [db = database](QString id, bool landed) -> QCoro::Task<void> {
                co_await db->queues().dropUnsentCopies(id, landed);
            });
    });
    media = accountSessionMember(b.media, ownMedia, [&] {
        MediaManagerOptions options;
        options.database = database;
        options.images = imageFiles;
        options.audio = audioFiles;
        options.files = files;
        return std::make_unique<MediaManager>(std::move(options));
    });
    uploads = accountSessionMember(b.uploads, ownUploads, [&] {
        return std::make_unique<OfflineUploadSyncService>(
            OfflineUploadSyncService::Options{database, chat, outboxCache, outbox});
    });
    syncRegistry = accountSessionMember(b.syncRegistry, ownSyncRegistry, [] { return std::make_unique<SyncRegistry>(); });
    syncEngine = accountSessionMember(b.syncEngine, ownSyncEngine, [&] {
        actionSync = std::make_shared<ChatActionSyncProcessor>(ChatActionSyncProcessor::ReleasePendingRead{}, *chat,
                                                               *database);
        MessageSyncProcessor::Options options;
        options.database = database;
        options.chatService = chat;
        options.api = api;
        options.outbox = outbox;
        messageSync = std::make_shared<MessageSyncProcessor>(std::move(options));
        return std::make_unique<SyncEngine>(stages(*this));
    });
    activePresence = accountSessionMember(b.activePresence, ownActivePresence, [&] {
        ActivePresenceService::Options options;
        options.idle = process.idle;
        options.host = &process.host;
        return std::make_unique<ActivePresenceService>(*gateway, std::move(options));
    });
    presence = accountSessionMember(b.presence, ownPresence, [&] {
        GatewayPresenceService::Options options;
        options.accessToken = credentials.freshToken;
        return std::make_unique<GatewayPresenceService>(*gateway, std::move(options));
    });
    identities = accountSessionMember(b.identities, ownIdentities, [&] {
        return std::make_unique<GatewayIdentityService>(*gateway, GatewayIdentityService::IdentityFetcher{},
                                                        [] { return true; });
    });
    userCache = accountSessionMember(b.userCache, ownUserCache, [] { return std::make_unique<UserCacheHelper>(); });
    users = accountSessionMember(b.users, ownUsers, [&] {
        return std::make_unique<UserService>(BackendJsonClient::signedWith(credentials.currentToken), [credentials]() -> std::optional<SignedInUser> {
            return SignedInUser{credentials.userId,
                                credentials.email ? credentials.email().value_or(QString()) : QString()};
        });
    });
    teamCache = accountSessionMember(b.teamCache, ownTeamCache, [] { return std::make_unique<TeamCacheHelper>(); });
    teams = accountSessionMember(b.teams, ownTeams, [&] {
        TeamServiceOptions options;
        options.transport = &process.transport;
        options.cache = teamCache;
        options.currentUserId = [userId]() -> std::optional<QString> { return userId; };
        options.accessToken = credentials.freshToken;
        return std::make_unique<TeamService>(std::move(options));
    });
    teamEvents = accountSessionMember(b.teamEvents, ownTeamEvents,
                                      [&] {
                                          return std::make_unique<TeamEventFeed>(
                                              *inboxRouter, *gateway,
                                              [userId]() -> std::optional<QString> { return userId; });
                                      });

    borrows = ownDatabase == nullptr || ownImageFiles == nullptr || ownAudioFiles == nullptr || ownFiles == nullptr
              || ownProfileFiles == nullptr || ownProfileImages == nullptr || ownImageDimensions == nullptr
              || ownGateway == nullptr || ownInboxRouter == nullptr || ownUnreadCounts == nullptr || ownChat == nullptr
              || ownSignedMedia == nullptr || ownApi == nullptr || ownOutboxCache == nullptr || ownOutbox == nullptr
              || ownMedia == nullptr
              || ownUploads == nullptr || ownSyncRegistry == nullptr || ownSyncEngine == nullptr
              || ownActivePresence == nullptr || ownPresence == nullptr || ownIdentities == nullptr
              || ownUserCache == nullptr || ownUsers == nullptr || ownTeamCache == nullptr || ownTeams == nullptr
              || ownTeamEvents == nullptr;
}

AccountSession::AccountSession(ProcessContext& process, SessionCredentials credentials)
    : AccountSession(process, std::move(credentials), SessionBorrowed{})
{
}

AccountSession::AccountSession(ProcessContext& process, SessionCredentials credentials, SessionBorrowed borrowed)
    : _process(process)
    , _credentials(std::move(credentials))
    , _m(std::make_unique<Members>(_process, _credentials, borrowed))
{
    registerTeardown();
}

AccountSession::~AccountSession()
{
    // Upper layers' parts read the members: they go first, the latest first.
    while (!_m->parts.empty())
        _m->parts.pop_back();
}

// Today's built-in clearers of the members the session owns, under the same slots; a borrowed
// member's clearer stays where its owner registered it, so no clearer runs twice.
void AccountSession::registerTeardown()
{
    Members* m = _m.get();
    AccountSlots& slots = m->teardown;
    if (m->ownInboxRouter)
        slots.add(AccountSlot::InboxRouterStop, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->inboxRouter->stop();
            co_return;
        });
    if (m->ownGateway)
        slots.add(AccountSlot::GatewayReset, [m](AccountSlotContext) -> QCoro::Task<void> {
            co_await m->gateway->reset();
        });
    if (m->ownUnreadCounts)
        slots.add(AccountSlot::GatewayReset, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->unreadCounts->clearAll();
            co_return;
        });
    if (m->ownPresence)
        slots.add(AccountSlot::PresenceReset, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->presence->resetForAccountSwitch();
            co_return;
        });
    if (m->ownActivePresence)
        slots.add(AccountSlot::PresenceReset, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->activePresence->dispose();
            co_return;
        });
    if (m->ownIdentities)
        slots.add(AccountSlot::UserCacheClear, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->identities->resetForSignOut();
            co_return;
        });
    if (m->ownDatabase)
        slots.add(AccountSlot::ChatDatabaseSignOut, [m](AccountSlotContext) -> QCoro::Task<void> {
            co_await m->database->signOut();
        });
    if (m->ownChat)
        slots.add(AccountSlot::ChatDatabaseSignOut, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->chat->forgetAccountState();
            co_return;
        });
    // The outbox's queues sit beside the database: the clear of each follows the database's.
    if (m->ownOutbox)
        slots.add(AccountSlot::ChatDatabaseSignOut, [m](AccountSlotContext context) -> QCoro::Task<void> {
            if (context.oldUserId)
                co_await m->outbox->clearAccountForSignOut(*context.oldUserId);
        });
    if (m->ownDatabase)
        slots.add(AccountSlot::ChatDatabaseClearAll, [m](AccountSlotContext) -> QCoro::Task<void> {
            co_await m->database->clearAll();
        });
    if (m->ownOutbox)
        slots.add(AccountSlot::ChatDatabaseClearAll, [m](AccountSlotContext context) -> QCoro::Task<void> {
            if (context.oldUserId)
                m->outbox->releaseAccount(*context.oldUserId);
            co_return;
        });
    if (m->ownSignedMedia)
        slots.add(AccountSlot::SignedMediaUrlsForget, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->signedMedia->clearForUser();
            co_return;
        });
    if (m->ownImageDimensions)
        slots.add(AccountSlot::SignedMediaUrlsForget, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->imageDimensions->clear();
            co_return;
        });
    // QPixmapCache is the process's: its clear stays a process slot.
    if (m->ownProfileImages)
        slots.add(AccountSlot::ImageCacheClear, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->profileImages->clear();
            co_return;
        });
    if (m->ownMedia)
        slots.add(AccountSlot::ImageCacheClear, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->media->resetForSignOut();
            co_return;
        });
    if (m->ownSyncEngine)
        slots.add(AccountSlot::SyncEngineDispose, [m](AccountSlotContext) -> QCoro::Task<void> {
            m->syncEngine->dispose();
            co_return;
        });
}

const QString& AccountSession::userId() const { return _credentials.userId; }
ProcessContext& AccountSession::process() const { return _process; }
const SessionCredentials& AccountSession::credentials() const { return _credentials; }

QCoro::Task<void> AccountSession::start()
{
    if (_m->started)
        co_return;
    _m->started = true;
    if (_m->ownDatabase)
        co_await _m->database->bindOwner(_credentials.userId);
    if (_m->ownActivePresence)
        co_await _m->activePresence->startForUser(_credentials.userId);
}

AccountSlots& AccountSession::teardown() { return _m->teardown; }

QCoro::Task<void> AccountSession::close()
{
    if (_m->closed)
        co_return;
    _m->closed = true;
    // Presence first: nothing of this account goes out or is heard once the session closes, even
    // where the teardown did not run (a session ended without sign-out's clearers).
    if (_m->ownActivePresence)
        _m->activePresence->dispose();
    if (_m->ownPresence)
        _m->presence->close();
    if (_m->ownInboxRouter)
        _m->inboxRouter->stop();
    if (_m->ownGateway)
        co_await _m->gateway->reset();
    if (_m->ownSyncEngine)
        _m->syncEngine->dispose();
    // Last: the clearers above may still write to the file.
    if (_m->ownDatabase)
        co_await _m->database->close();
}

bool AccountSession::isClosed() const { return _m->closed; }
bool AccountSession::borrows() const { return _m->borrows; }

ChatDatabaseHelper& AccountSession::chatDatabase() { return *_m->database; }
StableKeyCacheManager& AccountSession::chatImageFiles() { return *_m->imageFiles; }
StableKeyCacheManager& AccountSession::chatAudioFiles() { return *_m->audioFiles; }
StableKeyCacheManager& AccountSession::chatFiles() { return *_m->files; }
StableKeyCacheManager& AccountSession::profileImageFiles() { return *_m->profileFiles; }
ProfileImageCache& AccountSession::profileImages() { return *_m->profileImages; }
ImageDimensionCache& AccountSession::imageDimensions() { return *_m->imageDimensions; }
ChatGateway& AccountSession::gateway() { return *_m->gateway; }
ChatInboxRouter& AccountSession::inboxRouter() { return *_m->inboxRouter; }
WorkspaceUnreadCounts& AccountSession::unreadCounts() { return *_m->unreadCounts; }
ChatService& AccountSession::chat() { return *_m->chat; }
SignedMediaUrlService& AccountSession::signedMedia() { return *_m->signedMedia; }
ChatOutboxCache& AccountSession::outboxCache() { return *_m->outboxCache; }
OutboxRegistry& AccountSession::outbox() { return *_m->outbox; }
MediaManager& AccountSession::media() { return *_m->media; }
OfflineUploadSyncService& AccountSession::uploads() { return *_m->uploads; }
SyncRegistry& AccountSession::syncRegistry() { return *_m->syncRegistry; }
SyncEngine& AccountSession::syncEngine() { return *_m->syncEngine; }
ActivePresenceService& AccountSession::activePresence() { return *_m->activePresence; }
GatewayPresenceService& AccountSession::presence() { return *_m->presence; }
GatewayIdentityService& AccountSession::identities() { return *_m->identities; }
UserCacheHelper& AccountSession::userCache() { return *_m->userCache; }
UserService& AccountSession::users() { return *_m->users; }
TeamCacheHelper& AccountSession::teamCache() { return *_m->teamCache; }
TeamService& AccountSession::teams() { return *_m->teams; }
TeamEventFeed& AccountSession::teamEvents() { return *_m->teamEvents; }
ApiService& AccountSession::api() { return *_m->api; }

void AccountSession::adopt(std::unique_ptr<SessionPart> part)
{
    _m->parts.push_back(std::move(part));
}

std::vector<SessionPart*> AccountSession::partList() const
{
    std::vector<SessionPart*> list;
    list.reserve(_m->parts.size());
    for (const std::unique_ptr<SessionPart>& part : _m->parts)
        list.push_back(part.get());
    return list;
}

} // namespace tolvik
