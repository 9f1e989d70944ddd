#pragma once

#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class ChatGateway;
class UserService;

// Watches people's identities (name, avatar, profile version) in real time:
// "profile.changed" on the topic "people:<id>", plus a read of newly watched
// ids and of every watched id after each gateway reconnect. The ids asked for in
// one turn of the event loop share one read, limited to 10 s. Each identity of a
// still-watched person with a numeric "profile_version" goes to the one callback.
class GatewayIdentityService
{
public:
    static constexpr int kMaxWatched = 64;
    static constexpr qint64 kReadTimeoutMs = 10'000;

    using IdentityCallback = std::function<void(const QString& userId, const std::optional<QString>& avatarUrl,
                                                const std::optional<QString>& displayName, qint64 profileVersion)>;
    using Remover = std::function<void()>;
    // Subscribes a topic; the remover ends it.
    using TopicListener = std::function<Remover(const QString& topic, std::function<void(const QString& type, const Json& data)>)>;
    // Fetches the identity entries ("user_id", "display_name", ...) of the ids.
    using IdentityFetcher = std::function<QCoro::Task<QList<Json>>(QStringList ids)>;

    // Listens over `gateway` (an account session's, which outlives the service) and fetches every
    // watched id again at its reconnects. Empty parts: nothing fetched, and never signed in (the
    // session that makes the service gives its own).
    GatewayIdentityService(ChatGateway& gateway, IdentityFetcher fetcher, std::function<bool()> signedIn);
    // Topics through `listener` (no reconnects: the owner calls refetchAll).
    GatewayIdentityService(TopicListener listener, IdentityFetcher fetcher, std::function<bool()> signedIn);
    ~GatewayIdentityService();
    GatewayIdentityService(const GatewayIdentityService&) = delete;
    GatewayIdentityService& operator=(const GatewayIdentityService&) = delete;

    // The backend's "/users/identities" with an account's token. Throws BackendApiException when
    // the backend refuses or fails.
    static IdentityFetcher backendFetcher(std::function<std::optional<QString>()> currentToken);

    // One slot: a new callback replaces the old one. `owner` identifies who set it.
    void setIdentityCallback(const void* owner, IdentityCallback callback);
    // Empties the slot only while `owner`'s callback is in it.
    void clearIdentityCallback(const void* owner);
    bool isIdentityCallbackOf(const void* owner) const;

    // Reference-counted; at most 64 ids, the oldest dropped beyond that. Nothing
    // is watched while nobody is signed in (the stop function then does nothing).
    Remover watch(const QStringList& ids);
    QStringList watchedIds() const;

    // Sign-out: every watch ends (stop functions of earlier watches then do nothing).
    void resetForSignOut();

    // Every gateway reconnect: read every watched id again (in the next turn, with any other
    // ids asked for meanwhile). A read that fails or times out is logged and left to the next
    // reconnect or new watch.
    void refetchAll();
    // One identity entry to the callback: `userId`'s (a topic speaks for its own person whatever
    // the entry says), or the entry's "user_id" when `userId` is empty.
    void deliver(const QString& userId, const Json& entry);

private:
    struct Watched;
    void drop(const QString& id);
    void deliverRead(const QList<Json>& entries);
    void scheduleRead(const QStringList& ids);
    void readPending();
    [[nodiscard]] static QCoro::Task<void> fetchAndDeliver(GatewayIdentityService* self, AliveGuard alive,
                                                           IdentityFetcher fetcher, QStringList ids);

    TopicListener _listener;
    IdentityFetcher _fetcher;
    std::function<bool()> _signedIn;
    const void* _callbackOwner = nullptr;
    IdentityCallback _callback;
    std::map<QString, std::unique_ptr<Watched>> _watched;
    quint64 _order = 0;
    QStringList _pendingRead; // in first-asked order, without repeats
    bool _readScheduled = false;
    Remover _reconnectHook;
    AliveToken _alive;
};

} // namespace tolvik
