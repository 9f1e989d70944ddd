#pragma once

#include "models/user/user.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class GatewayIdentityService;
class UserCacheHelper;
class UserService;

// The cached records in order of use, least recently used first.
struct UserCacheState
{
    std::vector<User> users;

    std::optional<User> find(const QString& id) const;
    // Every field counts here (User's own == compares ids only), so a new name
    // or avatar is a change.
    bool operator==(const UserCacheState& other) const;
};

// The process cache of people's records by id: at most 500 in memory, filled
// at start from the account's rows in "brisko_user_cache.db", missing ids
// looked up in 16 ms batches (disk before network), ids that do not exist
// remembered, failures backed off for 30 s, and identity updates from the
// gateway applied when their profile version is newer.
class UserCacheNotifier final : public StateNotifier<UserCacheState>
{
public:
    static constexpr int kCapacity = 500;
    static constexpr qint64 kFailureBackoffMs = 30'000;
    static constexpr qint64 kBatchWindowMs = 16;

    // Fetches a person's new avatar ahead of showing it; never throws.
    using AvatarPrefetch = std::function<QCoro::Task<void>(QString url)>;

    // Signed out: keeps the records it is given, looks nothing up, reads and writes no disk.
    explicit UserCacheNotifier(AvatarPrefetch prefetchAvatar = {});
    // Installs its identity callback on `identities` and starts the fill from disk.
    // No `prefetchAvatar`: nothing is fetched ahead.
    UserCacheNotifier(UserService& service, UserCacheHelper& disk, GatewayIdentityService& identities,
                      AvatarPrefetch prefetchAvatar = {});
    ~UserCacheNotifier() override;

    // Never throws.
    [[nodiscard]] QCoro::Task<std::optional<User>> getUserById(QString id);
    // The ids memory lacks, in one request; never throws.
    [[nodiscard]] QCoro::Task<void> preloadUsers(QStringList ids);
    // Cached, known to be missing, or backed off: no look-up needed now.
    bool hasTried(const QString& id) const;
    // Memory only; a hit becomes the most recently used entry.
    std::optional<User> getCachedUser(const QString& id);
    // A record the caller obtained (after a profile save): memory, state, disk.
    void upsert(const User& user);
    // The gateway's identity update.
    void applyIdentity(const QString& userId, const std::optional<QString>& avatarUrl,
                       const std::optional<QString>& displayName, qint64 profileVersion);
    // Sign-out: forgets memory, missing ids and back-off (disk rows stay).
    void clearCache();
    // Another account (all three, or none: signed out): forgets what the former one looked up,
    // drops its answers still to come, listens to the new one's identities and fills from its disk.
    void followAccount(UserService* service, UserCacheHelper* disk, GatewayIdentityService* identities);

    // Completes when the start-up fill from disk has ended.
    [[nodiscard]] QCoro::Task<void> hydrated() const;

    // Records changed by identity updates; the returned function stops listening.
    std::function<void()> listenChanges(std::function<void(const User&)> listener);
    // Watches the person at the followed account's gateway (nowhere while signed out) until the
    // returned function is called; a watch moves to the next account followed.
    std::function<void()> watchIdentity(const QString& id);

protected:
    void onDispose() override;

private:
    struct Impl;
    struct Batch;
    [[nodiscard]] QCoro::Task<void> hydrateFromDisk();
    void listenIdentities();
    [[nodiscard]] QCoro::Task<std::optional<User>> readSelf(QString id);
    [[nodiscard]] QCoro::Task<std::optional<User>> lookUp(const QString& id);
    void sendLookups();
    [[nodiscard]] QCoro::Task<void> runBatch(std::shared_ptr<Batch> batch);
    void publish();
    void shutDown();
    void stopIdentityWatches();
    void startIdentityWatches();

    std::unique_ptr<Impl> _d;
};

extern const Provider<UserCacheNotifier> userCacheProvider;

} // namespace tolvik
