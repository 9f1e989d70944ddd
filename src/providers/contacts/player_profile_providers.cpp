#include "providers/contacts/player_profile_providers.h"

#include "database/cache/app_cache_database.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "services/contacts/player_profile_service.h"
#include "services/sync/domain_sync.h"
#include "services/sync/sync_registry.h"
#include "services/users/user_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <exception>
#include <memory>

namespace tolvik {

namespace {

void myProfileNote(const QString& line)
{
    qCDebug(logCategory("contacts.profile")).noquote() << line;
}

} // namespace

MyProfileState MyProfileState::copyWith(std::optional<PlayerProfile> next) const
{
    MyProfileState copy = *this;
    if (next)
        copy.profile = std::move(next);
    return copy;
}

MyProfileNotifier::MyProfileNotifier() : MyProfileNotifier(Deps{}) {}

MyProfileNotifier::MyProfileNotifier(Deps deps)
    : StateNotifier(MyProfileState{})
    , _service(deps.service ? deps.service : &PlayerProfileService::instance())
    , _cache(deps.cache ? deps.cache : &AppCacheDatabase::instance())
    , _registry(deps.registry ? deps.registry : &SyncRegistry::instance())
{
    spawn(hydrateFromCache(), "profile.hydrate");
    registerWithSyncRegistry();
}

MyProfileNotifier::~MyProfileNotifier()
{
    if (!isDisposed())
        dispose();
}

void MyProfileNotifier::signedOut()
{
    if (!isDisposed())
        setState(MyProfileState{});
}

void MyProfileNotifier::registerWithSyncRegistry()
{
    QPointer<MyProfileNotifier> self(this);
    auto hydrate = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->hydrateFromCache();
    };
    auto fetch = [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->refreshProfile();
    };
    DomainSync domain = DomainSync::refreshingGlobal(QString::fromLatin1(kDomain), SyncPriority::low, false, hydrate,
                                                     fetch);
    domain.hydrateTimeoutMs = DomainSync::kHydrateTimeoutMs;
    // A holder made again replaces its predecessor's registration.
    _registry->unregister(QString::fromLatin1(kDomain));
    _registry->registerDomain(std::move(domain));
}

QCoro::Task<void> MyProfileNotifier::hydrateFromCache()
{
    QPointer<MyProfileNotifier> self(this);
    AppCacheDatabase* cache = _cache;
    std::optional<PlayerProfile> cached;
    try {
        cached = co_await cache->getPlayerProfile();
    } catch (const std::exception& error) {
        myProfileNote(QStringLiteral("hydration failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (cached && self && !self->isDisposed())
        self->setState(self->state().copyWith(std::move(cached)));
}

QCoro::Task<bool> MyProfileNotifier::refreshProfile()
{
    QPointer<MyProfileNotifier> self(this);
    PlayerProfileService* service = _service;
    AppCacheDatabase* cache = _cache;
    std::optional<PlayerProfile> fetched;
    try {
        fetched = co_await service->getMyProfile();
    } catch (const std::exception& error) {
        myProfileNote(QStringLiteral("refresh failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    if (!self || self->isDisposed())
        co_return false;
    if (!fetched)
        co_return true;
    self->setState(self->state().copyWith(fetched));
    try {
        co_await cache->savePlayerProfile(*fetched);
    } catch (const std::exception& error) {
        myProfileNote(QStringLiteral("saving failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    co_return true;
}

PlayerProfileLoader::PlayerProfileLoader(QString userId, Fetch fetch)
    : _userId(std::move(userId)), _fetch(std::move(fetch))
{
    reload();
}

QCoro::Task<std::optional<PlayerProfile>> PlayerProfileLoader::load()
{
    if (_fetch)
        co_return co_await _fetch(_userId);
    co_return co_await PlayerProfileService::instance().getPlayerProfile(_userId);
}

BasicUserLoader::BasicUserLoader(QString userId, Fetch fetch) : _userId(std::move(userId)), _fetch(std::move(fetch))
{
    reload();
}

QCoro::Task<std::optional<User>> BasicUserLoader::load()
{
    try {
        if (_fetch)
            co_return co_await _fetch(_userId);
        co_return co_await UserService::instance().getUserById(_userId);
    } catch (const std::exception& error) {
        myProfileNote(QStringLiteral("user look-up failed: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

const Provider<MyProfileNotifier> myProfileNotifierProvider{"myProfileNotifierProvider", [](StateContainer& container) {
    auto& userId = container.read(ownUserIdProvider);
    auto notifier = std::make_unique<MyProfileNotifier>();
    // Signing out (a user before, none or another now) empties the profile.
    QPointer<StateNotifierBase> guard(&userId);
    auto previous = std::make_shared<std::optional<QString>>(userId.state());
    QObject::connect(&userId, &StateNotifierBase::changed, notifier.get(),
                     [raw = notifier.get(), guard, &userId, previous] {
        if (!guard || guard->isDisposed())
            return;
        const std::optional<QString> now = userId.state();
        if (*previous && now != *previous)
            raw->signedOut();
        *previous = now;
    });
    return notifier;
}};

const FamilyProvider<PlayerProfileLoader, QString> playerProfileProvider{
    "playerProfileProvider",
    [](StateContainer&, const QString& userId) { return std::make_unique<PlayerProfileLoader>(userId); }};

const FamilyProvider<BasicUserLoader, QString> basicUserProvider{
    "basicUserProvider",
    [](StateContainer&, const QString& userId) { return std::make_unique<BasicUserLoader>(userId); }};

} // namespace tolvik
