#include "services/session/account_session.h"

#include "database/cache/app_cache_database.h"
#include "database/cache/user_key_value_cache.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/sql_rows.h"
#include "database/sqlite_db.h"
#include "database/tasks/task_cache_helper.h"
#include "database/teams/team_cache_helper.h"
#include "models/teams/workspace_settings_records.h"
#include "services/account/account_cleanup.h"
#include "services/api/api_service.h"
#include "database/calendar/calendar_range_cache.h"
#include "services/calendar/calendar_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/media/signed_media_url_service.h"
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
#include "services/session/session_service.h"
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
#include "utils/async/alive_token.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preference_entries.h"
#include "utils/prefs/preferences.h"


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

// Who a member speaks as: nobody for an account of nobody (a window before anyone signs in).
std::optional<QString> accountSessionUser(const QString& userId)
{
    return userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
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
    std::unique_ptr<TaskCacheHelper> ownTaskCache;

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
    TaskCacheHelper* taskCache = nullptr;

    // Read by every cache bound to this account; dead once the session closes.
    AliveToken cachesOpen;
    // Upper layers' parts: destroyed before everything above.
    std::vector<std::unique_ptr<SessionPart>> parts;
    bool borrows = false;
    bool started = false;
    bool closed = false;

    static SyncEngine::Stages stages(Members& m);
    SessionBorrowed all() const;
};

// The drain's stages over this account's database, outbox and uploads (the engine's defaults
// reach the process-wide ones).
SyncEngine::Stages AccountSession::Members::stages(Members& m)
{
    return SyncEngine::stagesOver(m.actionSync, m.messageSync, m.uploads, m.database, m.outbox);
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
            [freshToken = credentials.freshToken, refreshedToken = credentials.refreshedToken](
                const QString& backendUrl, const std::optional<QString>& user) {
                GatewayClientOptions options;
                // The account of nobody has no token ever: its connection never opens.
                if (user) {
                    options.tokenSource = freshToken;
                    options.refreshedTokenSource = refreshedToken;
                }
                return makeGatewayClientConnection(backendUrl, user, options);
            },
            [userId]() -> std::optional<QString> { return accountSessionUser(userId); });
    });
    inboxRouter = accountSessionMember(b.inboxRouter, ownInboxRouter,
                                       [&] { return std::make_unique<ChatInboxRouter>(gateway); });
    unreadCounts = accountSessionMember(b.unreadCounts, ownUnreadCounts,
                                        [] { return std::make_unique<WorkspaceUnreadCounts>(); });
    chat = accountSessionMember(b.chat, ownChat, [&] {
        ChatServiceOptions options;
        options.currentToken = credentials.currentToken;
        options.freshToken = credentials.freshToken;
        options.signedInUserId = [userId]() -> std::optional<QString> { return accountSessionUser(userId); };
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
        // Message media are cached through this account's signed addresses, never the process's.
        options.signer = [signer = signedMedia](QString messageId, QString address) {
            return signer->resolve(std::move(messageId), std::move(address));
        };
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
        // Looked up with this session's token, never the process's sign-in.
        return std::make_unique<GatewayIdentityService>(
            *gateway, GatewayIdentityService::backendFetcher(credentials.currentToken), [] { return true; });
    });
    const CacheBinding cacheBinding(userId, cachesOpen.guard());
    userCache = accountSessionMember(b.userCache, ownUserCache,
                                     [&] { return std::make_unique<UserCacheHelper>(cacheBinding); });
    users = accountSessionMember(b.users, ownUsers, [&] {
        return std::make_unique<UserService>(BackendJsonClient(credentials.currentToken), [credentials]() -> std::optional<SignedInUser> {
            return SignedInUser{credentials.userId,
                                credentials.email ? credentials.email().value_or(QString()) : QString()};
        });
    });
    teamCache = accountSessionMember(b.teamCache, ownTeamCache,
                                     [&] { return std::make_unique<TeamCacheHelper>(cacheBinding); });
    teams = accountSessionMember(b.teams, ownTeams, [&] {
        TeamServiceOptions options;
        options.transport = &process.transport;
        options.cache = teamCache;
        options.currentUserId = [userId]() -> std::optional<QString> { return accountSessionUser(userId); };
        options.accessToken = credentials.freshToken;
        options.currentToken = credentials.currentToken;
        return std::make_unique<TeamService>(std::move(options));
    });
    teamEvents = accountSessionMember(b.teamEvents, ownTeamEvents,
                                      [&] {
                                          return std::make_unique<TeamEventFeed>(
                                              *inboxRouter, *gateway,
                                              [userId]() -> std::optional<QString> { return accountSessionUser(userId); });
                                      });
    taskCache = accountSessionMember(b.taskCache, ownTaskCache,
                                     [&] { return std::make_unique<TaskCacheHelper>(cacheBinding, process.clock); });

    borrows = ownDatabase == nullptr || ownImageFiles == nullptr || ownAudioFiles == nullptr || ownFiles == nullptr
              || ownProfileFiles == nullptr || ownProfileImages == nullptr || ownImageDimensions == nullptr
              || ownGateway == nullptr || ownInboxRouter == nullptr || ownUnreadCounts == nullptr || ownChat == nullptr
              || ownSignedMedia == nullptr || ownApi == nullptr || ownOutboxCache == nullptr || ownOutbox == nullptr
              || ownMedia == nullptr
              || ownUploads == nullptr || ownSyncRegistry == nullptr || ownSyncEngine == nullptr
              || ownActivePresence == nullptr || ownPresence == nullptr || ownIdentities == nullptr
              || ownUserCache == nullptr || ownUsers == nullptr || ownTeamCache == nullptr || ownTeams == nullptr
              || ownTeamEvents == nullptr || ownTaskCache == nullptr;
}

// Server answers older builds kept in the preferences (a load of the file leaves them unread;
// this drops any set since); their caches are the account's snapshot cache now.
void dropRetiredAnswerCopies(Preferences& prefs)
{
    for (const QString& key : prefs.keys()) {
        if (isRetiredAnswerPreference(key.toStdString()))
            prefs.remove(key);
    }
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
    dropRetiredAnswerCopies(_process.preferences);
}

AccountSession::~AccountSession()
{
    _m->cachesOpen.invalidate();
    // Upper layers' parts read the members: they go first, the latest first.
    while (!_m->parts.empty())
        _m->parts.pop_back();
}

QCoro::Task<void> sweepUnneededOutboxCopies(ChatDatabaseHelper& database, ChatOutboxCache& copies)
{
    QSet<QString> queued;
    try {
        std::shared_ptr<SqliteDb> db = co_await database.database();
        const SqlRows rows = co_await db->query(QStringLiteral("SELECT file_path FROM upload_queue"));
        for (const SqlRow& row : rows.rows)
            queued.insert(row.at(0).asText().value_or(QString()));
    } catch (...) {
        // Unread, no copy is known to be unneeded: each is kept.
        logCaughtFailure(logCategory("chat.outbox"), "reading the queued uploads");
        co_return;
    }
    co_await copies.sweepExcept(std::move(queued), copies.queueFolder());
}

void addAccountMemberClearers(AccountSlots& slots, const SessionBorrowed& m)
{
    if (ChatInboxRouter* router = m.inboxRouter)
        // No inbox event of the leaving user reaches a store being emptied.
        slots.add(AccountSlot::InboxRouterStop, [router](AccountSlotContext) -> QCoro::Task<void> {
            router->stop();
            co_return;
        });
    if (ChatGateway* gateway = m.gateway)
        slots.add(AccountSlot::GatewayReset, [gateway](AccountSlotContext) -> QCoro::Task<void> {
            co_await gateway->reset();
        });
    if (WorkspaceUnreadCounts* counts = m.unreadCounts)
        // Badge counts the gateway raised for the leaving user's workspaces.
        slots.add(AccountSlot::GatewayReset, [counts](AccountSlotContext) -> QCoro::Task<void> {
            counts->clearAll();
            co_return;
        });
    if (GatewayPresenceService* presence = m.presence)
        // After the gateway reset: the next open listens to and seeds the watched ids again.
        slots.add(AccountSlot::PresenceReset, [presence](AccountSlotContext) -> QCoro::Task<void> {
            presence->resetForAccountSwitch();
            co_return;
        });
    if (ActivePresenceService* active = m.activePresence)
        // The leaving account's open chat, document and last frame never reach the next one's.
        slots.add(AccountSlot::PresenceReset, [active](AccountSlotContext) -> QCoro::Task<void> {
            active->dispose();
            co_return;
        });
    if (GatewayIdentityService* identities = m.identities)
        slots.add(AccountSlot::UserCacheClear, [identities](AccountSlotContext) -> QCoro::Task<void> {
            identities->resetForSignOut();
            co_return;
        });
    if (ChatDatabaseHelper* database = m.chatDatabase)
        slots.add(AccountSlot::ChatDatabaseSignOut, [database](AccountSlotContext) -> QCoro::Task<void> {
            co_await database->signOut();
        });
    if (ChatService* chat = m.chat)
        slots.add(AccountSlot::ChatDatabaseSignOut, [chat](AccountSlotContext) -> QCoro::Task<void> {
            chat->forgetAccountState();
            co_return;
        });
    // The outbox's queues sit beside the database: the clear of each follows the database's.
    // Sign-out keeps the leaving user's unsent text for them and clears the rest; a switch only
    // releases the queues, files intact.
    if (OutboxRegistry* outbox = m.outbox)
        slots.add(AccountSlot::ChatDatabaseSignOut, [outbox](AccountSlotContext context) -> QCoro::Task<void> {
            if (context.oldUserId)
                co_await outbox->clearAccountForSignOut(*context.oldUserId);
        });
    // The account's copies of files it was sending, once its queue holds only text.
    if (ChatOutboxCache* copies = m.outboxCache; copies && m.chatDatabase)
        slots.add(AccountSlot::ChatDatabaseSignOut, [copies, database = m.chatDatabase](AccountSlotContext) -> QCoro::Task<void> {
            co_await sweepUnneededOutboxCopies(*database, *copies);
        });
    if (ChatDatabaseHelper* database = m.chatDatabase)
        slots.add(AccountSlot::ChatDatabaseClearAll, [database](AccountSlotContext) -> QCoro::Task<void> {
            co_await database->clearAll();
        });
    if (OutboxRegistry* outbox = m.outbox)
        slots.add(AccountSlot::ChatDatabaseClearAll, [outbox](AccountSlotContext context) -> QCoro::Task<void> {
            if (context.oldUserId)
                outbox->releaseAccount(*context.oldUserId);
            co_return;
        });
    if (SignedMediaUrlService* signedMedia = m.signedMedia)
        slots.add(AccountSlot::SignedMediaUrlsForget, [signedMedia](AccountSlotContext) -> QCoro::Task<void> {
            signedMedia->clearForUser();
            co_return;
        });
    if (ImageDimensionCache* dimensions = m.imageDimensions)
        // Picture sizes are kept by address: the next account never reads the last one's.
        slots.add(AccountSlot::SignedMediaUrlsForget, [dimensions](AccountSlotContext) -> QCoro::Task<void> {
            dimensions->clear();
            co_return;
        });
    // QPixmapCache is the process's: its clear stays a process slot.
    if (ProfileImageCache* profiles = m.profileImages)
        slots.add(AccountSlot::ImageCacheClear, [profiles](AccountSlotContext) -> QCoro::Task<void> {
            profiles->clear();
            co_return;
        });
    if (MediaManager* media = m.media)
        slots.add(AccountSlot::ImageCacheClear, [media](AccountSlotContext) -> QCoro::Task<void> {
            media->resetForSignOut();
            co_return;
        });
    if (TaskCacheHelper* tasks = m.taskCache)
        // The cached lists and links go; the queue keeps the user's unsent writes (owner-tagged).
        // Its failure stays its own: the slot's other clearers still run.
        slots.add(AccountSlot::AppCacheDatabaseClear, [tasks](AccountSlotContext) -> QCoro::Task<void> {
            try {
                co_await tasks->clearSyncedCache();
            } catch (...) {
                logCaughtFailure(logCategory("tasks.cache"), "clearing the cached task lists");
            }
        });
    if (SyncEngine* engine = m.syncEngine)
        // No pass of the leaving user's data runs or starts after sign-out.
        slots.add(AccountSlot::SyncEngineDispose, [engine](AccountSlotContext) -> QCoro::Task<void> {
            engine->dispose();
            co_return;
        });
}

SessionBorrowed AccountSession::Members::all() const
{
    SessionBorrowed b;
    b.chatDatabase = database;
    b.chatImageFiles = imageFiles;
    b.chatAudioFiles = audioFiles;
    b.chatFiles = files;
    b.profileImageFiles = profileFiles;
    b.profileImages = profileImages;
    b.imageDimensions = imageDimensions;
    b.gateway = gateway;
    b.inboxRouter = inboxRouter;
    b.unreadCounts = unreadCounts;
    b.chat = chat;
    b.signedMedia = signedMedia;
    b.outboxCache = outboxCache;
    b.outbox = outbox;
    b.media = media;
    b.uploads = uploads;
    b.syncRegistry = syncRegistry;
    b.syncEngine = syncEngine;
    b.activePresence = activePresence;
    b.presence = presence;
    b.identities = identities;
    b.userCache = userCache;
    b.users = users;
    b.teamCache = teamCache;
    b.teams = teams;
    b.teamEvents = teamEvents;
    b.api = api;
    b.taskCache = taskCache;
    return b;
}

// Every member's clearers, made or borrowed: whoever lends a member hands its account state
// to the session, so its clearing is the session's too and nothing else clears it.
void AccountSession::registerTeardown()
{
    addAccountMemberClearers(_m->teardown, _m->all());
    // The account's cached calendar ranges and computers lists, which its windows and the push
    // path write whether or not they were opened: nothing of them stays on this computer.
    Preferences* prefs = &process().preferences;
    _m->teardown.add(AccountSlot::GatewayCursorClear, [this](AccountSlotContext context) -> QCoro::Task<void> {
        // A range write still waiting would land after the clear; one under way lands first.
        if (auto* calendar = part<SessionServicePart<CalendarService>>()) {
            calendar->service().closeCacheWrites();
            co_await calendar->service().cacheWritten();
        }
        if (!context.oldUserId || context.oldUserId->isEmpty())
            co_return;
        // The session's own cache may be closed by now: this binds the leaving user for the clear.
        UserKeyValueCache cache(CacheBinding(*context.oldUserId), process().clock);
        co_await CalendarRangeCache::clear(cache);
        try {
            // The computers store's lists ("computers:" + user id + ...).
            co_await cache.removeWithPrefix(QStringLiteral("computers:"));
        } catch (...) {
            logCaughtFailure(logCategory("session"), "clearing the cached computers");
        }
    });
    // The leaving user's copies of workspaces' transcript words.
    _m->teardown.add(AccountSlot::UserCacheClear, [prefs](AccountSlotContext context) -> QCoro::Task<void> {
        if (!context.oldUserId || context.oldUserId->isEmpty())
            co_return;
        const QString prefix = TranscriptWords::cachePrefix(*context.oldUserId);
        for (const QString& key : prefs->keys()) {
            if (key.startsWith(prefix))
                prefs->remove(key);
        }
    });
}

const QString& AccountSession::userId() const { return _credentials.userId; }

CacheBinding AccountSession::cacheBinding() const { return CacheBinding(_credentials.userId, _m->cachesOpen.guard()); }
ProcessContext& AccountSession::process() const { return _process; }
const SessionCredentials& AccountSession::credentials() const { return _credentials; }

QCoro::Task<void> AccountSession::start()
{
    if (_m->started)
        co_return;
    _m->started = true;
    co_await _m->database->bindOwner(_credentials.userId);
    // The process's small cache outlives sessions: another account's rows left in it (a sign-out
    // cut short) must not show as this one's.
    co_await AppCacheDatabase::instance().claimForOwner(_credentials.userId);
    co_await _m->activePresence->startForUser(_credentials.userId);
    // Copies another account's sends left (its queues cleared or claimed since) go.
    co_await sweepUnneededOutboxCopies(*_m->database, *_m->outboxCache);
}

AccountSlots& AccountSession::teardown() { return _m->teardown; }

QCoro::Task<void> AccountSession::close()
{
    if (_m->closed)
        co_return;
    _m->closed = true;
    // No cache of this account answers from here on: a request of this account that lands after
    // the switch is refused by its cache rather than writing beside the next account's rows.
    _m->cachesOpen.invalidate();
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
TaskCacheHelper& AccountSession::taskCache() { return *_m->taskCache; }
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
