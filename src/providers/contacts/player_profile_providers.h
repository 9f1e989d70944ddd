#pragma once

#include "models/contacts/player_profile.h"
#include "models/user/user.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "providers/state/team_load_state.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AppCacheDatabase;
class PlayerProfileService;
class SyncRegistry;

struct MyProfileState
{
    std::optional<PlayerProfile> profile;

    // An absent argument keeps the current profile.
    MyProfileState copyWith(std::optional<PlayerProfile> next) const;
    bool operator==(const MyProfileState&) const = default;
};

// The signed-in user's own player profile: the cached copy first, then the
// backend's at each refresh (sync domain "player_profile"); empty again at
// sign-out.
class MyProfileNotifier final : public StateNotifier<MyProfileState>
{
public:
    static constexpr const char* kDomain = "player_profile";

    struct Deps
    {
        PlayerProfileService* service = nullptr; // none: one of its own, over the two below
        std::function<std::optional<QString>()> tokens; // the account's; none: nobody's
        std::optional<QString> userId;                 // the account's user; none: nobody
        AppCacheDatabase* cache = nullptr;       // none: AppCacheDatabase::instance()
        SyncRegistry* registry = nullptr;        // none (signed out): not synced
    };

    MyProfileNotifier();
    explicit MyProfileNotifier(Deps deps);
    ~MyProfileNotifier() override;

    // True when the profile was fetched (or there is no session to fetch for)
    // and cached. (StateNotifierBase owns the name refresh.)
    [[nodiscard]] QCoro::Task<bool> refreshProfile();
    [[nodiscard]] QCoro::Task<void> hydrateFromCache();
    void signedOut();

private:
    void registerWithSyncRegistry();

    std::unique_ptr<PlayerProfileService> _own;
    PlayerProfileService* _service;
    AppCacheDatabase* _cache;
    SyncRegistry* _registry;
};

// One person's profile; none when the fetch fails.
class PlayerProfileLoader final : public TeamLoadNotifier<std::optional<PlayerProfile>>
{
public:
    using Fetch = std::function<QCoro::Task<std::optional<PlayerProfile>>(QString userId)>;
    // `fetch`: none = PlayerProfileService::getPlayerProfile asked with `tokens`.
    explicit PlayerProfileLoader(QString userId, Fetch fetch = nullptr,
                                 std::function<std::optional<QString>()> tokens = nullptr);

protected:
    [[nodiscard]] QCoro::Task<std::optional<PlayerProfile>> load() override;

private:
    QString _userId;
    Fetch _fetch;
    std::function<std::optional<QString>()> _tokens;
};

// One person's account record; none on failure.
class BasicUserLoader final : public TeamLoadNotifier<std::optional<User>>
{
public:
    using Fetch = std::function<QCoro::Task<std::optional<User>>(QString userId)>;
    // `fetch`: none = nothing to ask (no account is signed in): the record stays none.
    explicit BasicUserLoader(QString userId, Fetch fetch = nullptr);

protected:
    [[nodiscard]] QCoro::Task<std::optional<User>> load() override;

private:
    QString _userId;
    Fetch _fetch;
};

extern const Provider<MyProfileNotifier> myProfileNotifierProvider;
// Entries live as long as the container; invalidate one when that profile changed.
extern const FamilyProvider<PlayerProfileLoader, QString> playerProfileProvider;
extern const FamilyProvider<BasicUserLoader, QString> basicUserProvider;

} // namespace tolvik
