#include "providers/contacts/player_profile_providers.h"

#include "database/cache/app_cache_database.h"
#include "providers/presence/account_switch.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/contacts/player_profile_service.h"
#include "services/session/account_session.h"
#include "services/sync/holder_domain.h"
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
    , _own(deps.service ? nullptr
                        : std::make_unique<PlayerProfileService>(
                            deps.tokens, [user = deps.userId] { return user; }))
    , _service(deps.service ? deps.service : _own.get())
    , _cache(deps.cache ? deps.cache : &AppCacheDatabase::instance())
    , _registry(deps.registry)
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
    if (_registry)
        registerHolderDomain(*_registry, QString::fromLatin1(kDomain), SyncPriority::low, false, this,
                             &MyProfileNotifier::hydrateFromCache, &MyProfileNotifier::refreshProfile);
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

PlayerProfileLoader::PlayerProfileLoader(QString userId, Fetch fetch, std::function<std::optional<QString>()> tokens)
    : _userId(std::move(userId)), _fetch(std::move(fetch)), _tokens(std::move(tokens))
{
    reload();
}

QCoro::Task<std::optional<PlayerProfile>> PlayerProfileLoader::load()
{
    if (_fetch)
        co_return co_await _fetch(_userId);
    PlayerProfileService service(_tokens, nullptr);
    co_return co_await service.getPlayerProfile(_userId);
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
    } catch (const std::exception& error) {
        myProfileNote(QStringLiteral("user look-up failed: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

const Provider<MyProfileNotifier> myProfileNotifierProvider{"myProfileNotifierProvider", [](StateContainer& container) {
    // The window's account's sync; signed out, none.
    MyProfileNotifier::Deps deps;
    deps.tokens = sessionTokensOf(container);
    if (AccountSession* session = sessionOf(container)) {
        deps.registry = &session->syncRegistry();
        if (!session->userId().isEmpty())
            deps.userId = session->userId();
    }
    auto notifier = std::make_unique<MyProfileNotifier>(std::move(deps));
    // Signing out, or another account: the previous profile goes.
    followSignedInUser(container, notifier.get(),
                       [raw = notifier.get()](const std::optional<QString>& before, const std::optional<QString>&) {
        if (before)
            raw->signedOut();
    });
    return notifier;
}};

const FamilyProvider<PlayerProfileLoader, QString> playerProfileProvider{
    "playerProfileProvider",
    [](StateContainer& container, const QString& userId) {
        return std::make_unique<PlayerProfileLoader>(userId, nullptr, sessionTokensOf(container));
    }};

const FamilyProvider<BasicUserLoader, QString> basicUserProvider{
    "basicUserProvider",
    [](StateContainer& container, const QString& userId) {
        // The window's account asks; the record is looked up again for the next account.
        BasicUserLoader::Fetch fetch;
        if (AccountSession* session = sessionOf(container)) {
            UserService* users = &session->users();
            fetch = [users](QString id) { return users->getUserById(std::move(id)); };
        }
        return std::make_unique<BasicUserLoader>(userId, std::move(fetch));
    }};

} // namespace tolvik
