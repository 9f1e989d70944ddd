#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
class ProfileImageCache;
class SignedMediaUrlService;
class StableKeyCacheManager;
class SyncEngine;
class SyncRegistry;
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
};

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
    AccountSession(ProcessContext& process, SessionCredentials credentials);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    const QString& userId() const;
    ProcessContext& process() const;
    const SessionCredentials& credentials() const;

    // The steps of binding the user: the chat database claimed for the owner (ChatCacheBind),
    // then presence started (PresenceStart). Idempotent.
    [[nodiscard]] QCoro::Task<void> start();
    // The session's clearers under today's slot names.
    AccountSlots& teardown();
    // After the teardown: realtime closed, the outbox and sync stopped, the database's file
    // closed. The session answers nothing afterwards but may be deleted.
    [[nodiscard]] QCoro::Task<void> close();
    bool isClosed() const;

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

    // Upper layers' per-account parts, destroyed first (they read the members above).
    void adopt(std::unique_ptr<SessionPart> part);

private:
    struct Members;
    void registerTeardown();

    ProcessContext& _process;
    SessionCredentials _credentials;
    std::unique_ptr<Members> _m;
};

} // namespace tolvik
