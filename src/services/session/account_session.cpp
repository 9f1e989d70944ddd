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

#include <QDir>

#include <vector>

namespace tolvik {

namespace {

constexpr qint64 kAccountSessionThirtyDays = 2'592'000;
constexpr qint64 kAccountSessionSevenDays = 604'800;

QString accountSessionFolder(const std::function<QString(const QString&)>& root, const QString& userId,
                             const char* name)
{
    return QDir(root(userId)).absoluteFilePath(QLatin1String(name));
}

} // namespace

// Declaration order is construction order: each member reads only members above it, so the
// reverse order of destruction never leaves one reading a freed neighbour.
struct AccountSession::Members
{
    Members(ProcessContext& process, const SessionCredentials& credentials, AccountSession& session);

    AccountSlots teardown;
    ChatDatabaseHelper database;
    StableKeyCacheManager imageFiles;
    StableKeyCacheManager audioFiles;
    StableKeyCacheManager files;
    StableKeyCacheManager profileFiles;
    ProfileImageCache profileImages;
    ImageDimensionCache imageDimensions;
    ChatGateway gateway;
    ChatInboxRouter inboxRouter;
    WorkspaceUnreadCounts unreadCounts;
    ChatService chat;
    SignedMediaUrlService signedMedia;
    ChatOutboxCache outboxCache;
    MediaManager media;
    OfflineUploadSyncService uploads;
    SyncRegistry syncRegistry;
    std::shared_ptr<ChatActionSyncProcessor> actionSync;
    std::shared_ptr<MessageSyncProcessor> messageSync;
    SyncEngine syncEngine;
    ActivePresenceService activePresence;
    GatewayPresenceService presence;
    GatewayIdentityService identities;
    UserCacheHelper userCache;
    UserService users;
    TeamCacheHelper teamCache;
    TeamService teams;
    TeamEventFeed teamEvents;
    ApiService api;
    // Upper layers' parts: destroyed before everything above.
    std::vector<std::unique_ptr<SessionPart>> parts;
    bool started = false;
    bool closed = false;

    static ChatServiceOptions chatOptions(ProcessContext& process, const SessionCredentials& credentials,
                                          ChatDatabaseHelper& database);
    static SyncEngine::Stages stages(Members& m);
};

ChatServiceOptions AccountSession::Members::chatOptions(ProcessContext& process, const SessionCredentials& credentials,
                                                        ChatDatabaseHelper& database)
{
    ChatServiceOptions options;
    options.currentToken = credentials.currentToken;
    options.freshToken = credentials.freshToken;
    const QString userId = credentials.userId;
    options.signedInUserId = [userId]() -> std::optional<QString> { return userId; };
    options.transport = &process.transport;
    options.chatCache = &database;
    return options;
}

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
    OfflineUploadSyncService* uploads = &m.uploads;
    stages.syncUploads = [uploads] { return uploads->syncPendingUploads(); };
    stages.uploadsPending = [uploads] { return uploads->hasPendingWork(); };
    stages.uploadsBlockedOnSignIn = [uploads] { return uploads->blockedOnSignIn(); };
    ChatDatabaseHelper* database = &m.database;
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
    stages.releaseGeneration = [] { return OptimisticOutbox::releaseEpoch(); };
    return stages;
}

AccountSession::Members::Members(ProcessContext& process, const SessionCredentials& credentials,
                                 AccountSession& session)
    : database([file = process.folders.chatDatabaseFile(credentials.userId)] { return file; })
    , imageFiles(accountSessionFolder(process.folders.mediaCacheRoot, credentials.userId, "chatImageCache"),
                 kAccountSessionThirtyDays, 500, &process.transport)
    , audioFiles(accountSessionFolder(process.folders.mediaCacheRoot, credentials.userId, "chatAudioCache"),
                 kAccountSessionThirtyDays, 200, &process.transport)
    , files(accountSessionFolder(process.folders.mediaCacheRoot, credentials.userId, "chatFileCache"),
            kAccountSessionThirtyDays, 100, &process.transport)
    , profileFiles(accountSessionFolder(process.folders.mediaCacheRoot, credentials.userId, "profileImageCache"),
                   kAccountSessionSevenDays, 300, &process.transport)
    , profileImages(profileFiles)
    , imageDimensions(&process.preferences)
    , gateway()
    , inboxRouter(&gateway)
    , chat(chatOptions(process, credentials, database))
    , signedMedia(SignedMediaUrlServiceOptions{credentials.currentToken, &process.transport})
    , outboxCache([&] {
        const QString folder = process.folders.outboxFolder(credentials.userId);
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }())
    , media([&] {
        MediaManagerOptions options;
        options.database = &database;
        options.images = &imageFiles;
        options.audio = &audioFiles;
        options.files = &files;
        return options;
    }())
    , uploads(OfflineUploadSyncService::Options{&database, &chat, &outboxCache})
    , actionSync(std::make_shared<ChatActionSyncProcessor>(ChatActionSyncProcessor::ReleasePendingRead{}, &chat,
                                                           &database))
    , messageSync(std::make_shared<MessageSyncProcessor>([&] {
        MessageSyncProcessor::Options options;
        options.database = &database;
        options.chatService = &chat;
        options.api = &api; // built below: only its address is taken here
        return options;
    }()))
    , syncEngine(stages(*this))
    , activePresence([&] {
        ActivePresenceService::Options options;
        options.gateway = &gateway;
        options.idle = process.idle;
        options.host = &process.host;
        return options;
    }())
    , presence([&] {
        GatewayPresenceService::Options options;
        options.gateway = &gateway;
        options.accessToken = credentials.freshToken;
        return options;
    }())
    , identities(
          [gw = &gateway](const QString& topic, std::function<void(const QString&, const Json&)> handler) {
              return gw->listenTopic(topic, [handler = std::move(handler)](const QString&, const QString& type,
                                                                           const Json& data) { handler(type, data); });
          },
          {}, [] { return true; })
    , users(BackendJsonClient(), [credentials]() -> std::optional<SignedInUser> {
        return SignedInUser{credentials.userId, credentials.email ? credentials.email().value_or(QString()) : QString()};
    })
    , teams([&] {
        TeamServiceOptions options;
        options.transport = &process.transport;
        options.cache = &teamCache;
        const QString userId = credentials.userId;
        options.currentUserId = [userId]() -> std::optional<QString> { return userId; };
        options.accessToken = credentials.freshToken;
        return options;
    }())
    , teamEvents(true)
    , api([&] {
        ApiService::Options options;
        options.token = credentials.currentToken;
        options.transport = &process.transport;
        return options;
    }())
{
    Q_UNUSED(session);
    const QString userId = credentials.userId;
    gateway.setUserIdSource([userId]() -> std::optional<QString> { return userId; });
}

AccountSession::AccountSession(ProcessContext& process, SessionCredentials credentials)
    : _process(process)
    , _credentials(std::move(credentials))
    , _m(std::make_unique<Members>(_process, _credentials, *this))
{
    registerTeardown();
}

AccountSession::~AccountSession()
{
    // Upper layers' parts read the members: they go first.
    _m->parts.clear();
}

// Today's built-in clearers of the session's members, under the same slots.
void AccountSession::registerTeardown()
{
    Members* m = _m.get();
    AccountSlots& slots = m->teardown;
    slots.add(AccountSlot::InboxRouterStop, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->inboxRouter.stop();
        co_return;
    });
    slots.add(AccountSlot::GatewayReset, [m](AccountSlotContext) -> QCoro::Task<void> {
        co_await m->gateway.reset();
    });
    slots.add(AccountSlot::GatewayReset, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->unreadCounts.clearAll();
        co_return;
    });
    slots.add(AccountSlot::PresenceReset, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->presence.resetForAccountSwitch();
        co_return;
    });
    slots.add(AccountSlot::PresenceReset, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->activePresence.dispose();
        co_return;
    });
    slots.add(AccountSlot::UserCacheClear, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->identities.resetForSignOut();
        co_return;
    });
    slots.add(AccountSlot::ChatDatabaseSignOut, [m](AccountSlotContext) -> QCoro::Task<void> {
        co_await m->database.signOut();
    });
    slots.add(AccountSlot::ChatDatabaseSignOut, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->chat.forgetAccountState();
        co_return;
    });
    slots.add(AccountSlot::ChatDatabaseSignOut, [](AccountSlotContext context) -> QCoro::Task<void> {
        if (context.oldUserId)
            co_await OptimisticOutbox::clearAccountForSignOut(*context.oldUserId);
    });
    slots.add(AccountSlot::ChatDatabaseClearAll, [m](AccountSlotContext) -> QCoro::Task<void> {
        co_await m->database.clearAll();
    });
    slots.add(AccountSlot::ChatDatabaseClearAll, [](AccountSlotContext context) -> QCoro::Task<void> {
        if (context.oldUserId)
            OptimisticOutbox::releaseAccount(*context.oldUserId);
        co_return;
    });
    slots.add(AccountSlot::SignedMediaUrlsForget, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->signedMedia.clearForUser();
        m->imageDimensions.clear();
        co_return;
    });
    // QPixmapCache is the process's: its clear stays a process slot.
    slots.add(AccountSlot::ImageCacheClear, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->profileImages.clear();
        m->media.resetForSignOut();
        co_return;
    });
    slots.add(AccountSlot::SyncEngineDispose, [m](AccountSlotContext) -> QCoro::Task<void> {
        m->syncEngine.dispose();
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
    co_await _m->database.bindOwner(_credentials.userId);
    co_await _m->activePresence.startForUser(_credentials.userId);
}

AccountSlots& AccountSession::teardown() { return _m->teardown; }

QCoro::Task<void> AccountSession::close()
{
    if (_m->closed)
        co_return;
    _m->closed = true;
    _m->inboxRouter.stop();
    co_await _m->gateway.reset();
    _m->syncEngine.dispose();
    // TODO(session task 2): ChatDatabaseHelper::close() ends the file's handle without opening it
    // first; until then the helper's destructor closes it.
}

bool AccountSession::isClosed() const { return _m->closed; }

ChatDatabaseHelper& AccountSession::chatDatabase() { return _m->database; }
StableKeyCacheManager& AccountSession::chatImageFiles() { return _m->imageFiles; }
StableKeyCacheManager& AccountSession::chatAudioFiles() { return _m->audioFiles; }
StableKeyCacheManager& AccountSession::chatFiles() { return _m->files; }
StableKeyCacheManager& AccountSession::profileImageFiles() { return _m->profileFiles; }
ProfileImageCache& AccountSession::profileImages() { return _m->profileImages; }
ImageDimensionCache& AccountSession::imageDimensions() { return _m->imageDimensions; }
ChatGateway& AccountSession::gateway() { return _m->gateway; }
ChatInboxRouter& AccountSession::inboxRouter() { return _m->inboxRouter; }
WorkspaceUnreadCounts& AccountSession::unreadCounts() { return _m->unreadCounts; }
ChatService& AccountSession::chat() { return _m->chat; }
SignedMediaUrlService& AccountSession::signedMedia() { return _m->signedMedia; }
ChatOutboxCache& AccountSession::outboxCache() { return _m->outboxCache; }
MediaManager& AccountSession::media() { return _m->media; }
OfflineUploadSyncService& AccountSession::uploads() { return _m->uploads; }
SyncRegistry& AccountSession::syncRegistry() { return _m->syncRegistry; }
SyncEngine& AccountSession::syncEngine() { return _m->syncEngine; }
ActivePresenceService& AccountSession::activePresence() { return _m->activePresence; }
GatewayPresenceService& AccountSession::presence() { return _m->presence; }
GatewayIdentityService& AccountSession::identities() { return _m->identities; }
UserCacheHelper& AccountSession::userCache() { return _m->userCache; }
UserService& AccountSession::users() { return _m->users; }
TeamCacheHelper& AccountSession::teamCache() { return _m->teamCache; }
TeamService& AccountSession::teams() { return _m->teams; }
TeamEventFeed& AccountSession::teamEvents() { return _m->teamEvents; }
ApiService& AccountSession::api() { return _m->api; }

void AccountSession::adopt(std::unique_ptr<SessionPart> part)
{
    _m->parts.push_back(std::move(part));
}

} // namespace tolvik
