#pragma once

#include "database/cache/cache_database_helper.h"
#include "services/auth/auth_session.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class AccountSlots;
class ActivePresenceService;
class ApiService;
class ChatDatabaseHelper;
class ChatGateway;
class ChatInboxRouter;
class ChatOutboxCache;
class ChatService;
class GatewayIdentityService;
class GatewayPresenceService;
class ImageDimensionCache;
class MediaManager;
class OfflineUploadSyncService;
class OutboxRegistry;
class Preferences;
class ProfileImageCache;
class SignedMediaUrlService;
class StableKeyCacheManager;
class SyncEngine;
class SyncRegistry;
class TaskCacheHelper;
class TeamCacheHelper;
class TeamEventFeed;
class TeamService;
class UserCacheHelper;
class UserService;
class WorkspaceUnreadCounts;
struct ProcessContext;

// How a session speaks as its user: the bound id and the tokens of the sign-in that bound it.
// The app binds these to the process's hosted sign-in client; a test to one client per session.
struct SessionCredentials
{
    QString userId;
    std::function<std::optional<QString>()> currentToken;                 // as it is, no refresh
    std::function<QCoro::Task<std::optional<QString>>()> freshToken;      // refreshed when near expiry
    std::function<std::optional<QString>()> email;                        // none: unknown
    // The sign-in's record of the user (name, metadata) while it is this session's user. None: unknown.
    std::function<std::optional<AuthUser>()> user;
    // A new token after the backend refused the current one: the sign-in's one shared refresh
    // (a second refresh beside it would spend the refresh token it rotates). None: no refresh.
    std::function<QCoro::Task<std::optional<QString>>()> refreshedToken;
};

// Members a session uses instead of making its own; also the list of a session's members its
// clearers are registered over. A null member is made and owned by the session. The app's session
// borrows nothing; a test may lend a member it drives itself.
// Whether made or borrowed, a member is bound, started and cleared by the session.
struct SessionBorrowed
{
    ChatDatabaseHelper* chatDatabase = nullptr;
    StableKeyCacheManager* chatImageFiles = nullptr;
    StableKeyCacheManager* chatAudioFiles = nullptr;
    StableKeyCacheManager* chatFiles = nullptr;
    StableKeyCacheManager* profileImageFiles = nullptr;
    ProfileImageCache* profileImages = nullptr;
    ImageDimensionCache* imageDimensions = nullptr;
    ChatGateway* gateway = nullptr;
    ChatInboxRouter* inboxRouter = nullptr;
    WorkspaceUnreadCounts* unreadCounts = nullptr;
    ChatService* chat = nullptr;
    SignedMediaUrlService* signedMedia = nullptr;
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
    ApiService* api = nullptr;
    TaskCacheHelper* taskCache = nullptr;
};

// The clearers of an account's members under today's slots, in today's order within a slot
// (realtime first, the stores after, the sync engine last); a null member adds none. A session's
// teardown holds them for all its members.
void addAccountMemberClearers(AccountSlots& slots, const SessionBorrowed& members);
// Deletes the copies of files in `copies` that neither a queued upload of `database` nor an
// account's outbox file still names.
// Removes the server answers older builds kept in the preferences (every session's start does).
void dropRetiredAnswerCopies(Preferences& prefs);
[[nodiscard]] QCoro::Task<void> sweepUnneededOutboxCopies(ChatDatabaseHelper& database, ChatOutboxCache& copies);

// What an upper layer (providers, widgets) keeps per account: made when the session starts,
// cleared in its slots, destroyed before the session's own members.
class SessionPart
{
public:
    virtual ~SessionPart() = default;
};

// Everything one signed-in account owns: its chat database and stores, the chat service, the
// gateway and inbox router, the outbox and its drain, sync, media caches, presence, user and team
// caches. Made when a user is bound, destroyed at sign-out or account switch; two sessions of two
// users can live side by side (tests). Members are built in dependency order and destroyed in the
// reverse order, so nothing outlives what it reads.
//
// Sign-out keeps today's order: the session's clearers sit in `teardown()` under the same
// AccountSlot names the sign-in state runs (realtime first, stores after, the sync engine last),
// and the sign-in state runs the session's hooks of a slot before the process's. Then close()
// ends the database's handle, and the owner deletes the session.
class AccountSession
{
public:
    // Owns every member.
    AccountSession(ProcessContext& process, SessionCredentials credentials);
    // Uses the borrowed members as they are: the teardown and start() cover them like the made
    // ones, but close() ends only what the session made (the lender keeps its objects open).
    AccountSession(ProcessContext& process, SessionCredentials credentials, SessionBorrowed borrowed);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    const QString& userId() const;
    // What binds a cache to this account: its user, and the end of this session, after which the
    // cache refuses every read and write.
    CacheBinding cacheBinding() const;
    ProcessContext& process() const;
    const SessionCredentials& credentials() const;

    // The steps of binding the user: the chat database claimed for the owner, then the device's
    // presence started. Idempotent.
    [[nodiscard]] QCoro::Task<void> start();
    // The session's clearers under today's slot names.
    AccountSlots& teardown();
    // After the teardown: realtime closed, the outbox and sync stopped, the database's file
    // closed. The session answers nothing afterwards but may be deleted.
    [[nodiscard]] QCoro::Task<void> close();
    bool isClosed() const;
    // Whether any member is borrowed from the process.
    bool borrows() const;

    ChatDatabaseHelper& chatDatabase();
    StableKeyCacheManager& chatImageFiles();
    StableKeyCacheManager& chatAudioFiles();
    StableKeyCacheManager& chatFiles();
    StableKeyCacheManager& profileImageFiles();
    ProfileImageCache& profileImages();
    ImageDimensionCache& imageDimensions();
    ChatGateway& gateway();
    ChatInboxRouter& inboxRouter();
    WorkspaceUnreadCounts& unreadCounts();
    ChatService& chat();
    SignedMediaUrlService& signedMedia();
    ChatOutboxCache& outboxCache();
    // The account's send queues and their marks (landed, withdrawn, release epoch).
    OutboxRegistry& outbox();
    MediaManager& media();
    OfflineUploadSyncService& uploads();
    SyncRegistry& syncRegistry();
    SyncEngine& syncEngine();
    ActivePresenceService& activePresence();
    GatewayPresenceService& presence();
    GatewayIdentityService& identities();
    UserCacheHelper& userCache();
    UserService& users();
    TeamCacheHelper& teamCache();
    TeamService& teams();
    TeamEventFeed& teamEvents();
    ApiService& api();
    // The cached task lists, parent links and the queue of task writes to send.
    TaskCacheHelper& taskCache();

    // Upper layers' per-account parts, destroyed first (they read the members above), the latest
    // adopted first.
    void adopt(std::unique_ptr<SessionPart> part);
    // The first adopted part of type P, or nullptr.
    template <typename P>
    P* part() const
    {
        for (SessionPart* candidate : partList())
            if (auto* typed = dynamic_cast<P*>(candidate))
                return typed;
        return nullptr;
    }

private:
    struct Members;
    void registerTeardown();
    std::vector<SessionPart*> partList() const;

    ProcessContext& _process;
    SessionCredentials _credentials;
    std::unique_ptr<Members> _m;
};

} // namespace tolvik
