#include "providers/users/user_cache_notifier.h"

#include "providers/state/state_container.h"
#include "services/media/avatar_prefetch_service.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/cache/lru_cache.h"
#include "utils/time/clock.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <exception>
#include <map>

namespace tolvik {

std::optional<User> UserCacheState::find(const QString& id) const
{
    for (const User& user : users) {
        if (user.id == id)
            return user;
    }
    return std::nullopt;
}

bool UserCacheState::operator==(const UserCacheState& other) const
{
    if (users.size() != other.users.size())
        return false;
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (!users[i].sameFields(other.users[i]))
            return false;
    }
    return true;
}

struct UserCacheNotifier::Batch
{
    QStringList ids;
    std::map<QString, Completer<std::optional<User>>> waiters;
    TimerHandle timer;
};

struct UserCacheNotifier::Impl
{
    Impl(UserService* s, UserCacheHelper* d, GatewayIdentityService* i, AvatarPrefetch a)
        : service(s), disk(d), identities(i), prefetchAvatar(std::move(a))
    {
    }
    // All three or none (signed out).
    UserService* service;
    UserCacheHelper* disk;
    GatewayIdentityService* identities;
    AvatarPrefetch prefetchAvatar;

    LruCache<QString, User> memory{kCapacity};
    QSet<QString> missing;
    QHash<QString, Instant> backoff;
    std::map<quint64, std::function<void(const User&)>> changeListeners;
    quint64 nextListener = 0;
    // The people watched at the account's gateway: how many hold each, and the account's watch.
    struct IdentityWatch
    {
        int holders = 0;
        std::function<void()> stop;
    };
    std::map<QString, IdentityWatch> identityWatches;
    Completer<void> hydrated;
    std::map<QString, Completer<std::optional<User>>> inFlight;
    std::shared_ptr<Batch> openBatch;
    AliveToken alive;
    // Moves on with each account followed: an answer asked for under another one is not kept.
    quint64 account = 0;
    bool shutDown = false;
};

namespace {

std::optional<QString> userCacheOwnerId(UserService* service)
{
    if (!service)
        return std::nullopt;
    const std::optional<SignedInUser> me = service->signedInUser();
    return me ? std::optional<QString>(me->id) : std::nullopt;
}

} // namespace

UserCacheNotifier::UserCacheNotifier(AvatarPrefetch prefetchAvatar)
    : StateNotifier(UserCacheState{})
    , _d(std::make_unique<Impl>(nullptr, nullptr, nullptr, std::move(prefetchAvatar)))
{
    _d->hydrated.complete();
}

UserCacheNotifier::UserCacheNotifier(UserService& service, UserCacheHelper& disk, GatewayIdentityService& identities,
                                     AvatarPrefetch prefetchAvatar)
    : StateNotifier(UserCacheState{})
    , _d(std::make_unique<Impl>(&service, &disk, &identities, std::move(prefetchAvatar)))
{
    listenIdentities();
    spawn(hydrateFromDisk(), "user cache fill");
}

void UserCacheNotifier::listenIdentities()
{
    const AliveGuard alive = _d->alive.guard();
    _d->identities->setIdentityCallback(this, [this, alive](const QString& userId, const std::optional<QString>& avatarUrl,
                                                           const std::optional<QString>& displayName, qint64 version) {
        if (alive.isAlive())
            applyIdentity(userId, avatarUrl, displayName, version);
    });
}

void UserCacheNotifier::followAccount(UserService* service, UserCacheHelper* disk, GatewayIdentityService* identities)
{
    if (_d->shutDown)
        return;
    ++_d->account;
    if (_d->identities && _d->identities->isIdentityCallbackOf(this))
        _d->identities->clearIdentityCallback(this);
    stopIdentityWatches();
    // Look-ups of the former account answer nothing; their answers are dropped when they come.
    if (std::shared_ptr<Batch> batch = std::exchange(_d->openBatch, nullptr))
        batch->timer.cancel();
    std::map<QString, Completer<std::optional<User>>> waiting;
    waiting.swap(_d->inFlight);
    for (auto& [id, waiter] : waiting)
        waiter.complete(std::nullopt);
    _d->memory.clear();
    _d->missing.clear();
    _d->backoff.clear();
    const bool complete = service && disk && identities;
    _d->service = complete ? service : nullptr;
    _d->disk = complete ? disk : nullptr;
    _d->identities = complete ? identities : nullptr;
    publish();
    if (!complete)
        return;
    listenIdentities();
    startIdentityWatches();
    spawn(hydrateFromDisk(), "user cache fill");
}

UserCacheNotifier::~UserCacheNotifier()
{
    shutDown();
}

void UserCacheNotifier::onDispose()
{
    shutDown();
}

void UserCacheNotifier::shutDown()
{
    if (_d->shutDown)
        return;
    _d->shutDown = true;
    _d->alive.invalidate();
    if (std::shared_ptr<Batch> batch = std::exchange(_d->openBatch, nullptr)) {
        batch->timer.cancel();
        for (auto& [id, waiter] : batch->waiters)
            waiter.complete(std::nullopt);
    }
    if (_d->identities && _d->identities->isIdentityCallbackOf(this))
        _d->identities->clearIdentityCallback(this);
    stopIdentityWatches();
    _d->identityWatches.clear();
    _d->changeListeners.clear();
    _d->hydrated.complete();
}

std::function<void()> UserCacheNotifier::watchIdentity(const QString& id)
{
    if (id.isEmpty() || _d->shutDown)
        return [] {};
    Impl::IdentityWatch& watch = _d->identityWatches[id];
    if (watch.holders++ == 0 && _d->identities)
        watch.stop = _d->identities->watch({id});
    const AliveGuard alive = _d->alive.guard();
    auto stopped = std::make_shared<bool>(false);
    return [this, alive, id, stopped] {
        if (!alive.isAlive() || *stopped)
            return;
        *stopped = true;
        const auto it = _d->identityWatches.find(id);
        if (it == _d->identityWatches.end() || --it->second.holders > 0)
            return;
        std::function<void()> stop = std::move(it->second.stop);
        _d->identityWatches.erase(it);
        if (stop)
            stop();
    };
}

void UserCacheNotifier::stopIdentityWatches()
{
    for (auto& [id, watch] : _d->identityWatches) {
        if (std::function<void()> stop = std::exchange(watch.stop, nullptr))
            stop();
    }
}

void UserCacheNotifier::startIdentityWatches()
{
    for (auto& [id, watch] : _d->identityWatches)
        watch.stop = _d->identities->watch({id});
}

QCoro::Task<void> UserCacheNotifier::hydrated() const
{
    return _d->hydrated.task();
}

std::function<void()> UserCacheNotifier::listenChanges(std::function<void(const User&)> listener)
{
    const quint64 key = ++_d->nextListener;
    _d->changeListeners.emplace(key, std::move(listener));
    const AliveGuard alive = _d->alive.guard();
    return [this, alive, key] {
        if (alive.isAlive())
            _d->changeListeners.erase(key);
    };
}

void UserCacheNotifier::publish()
{
    setState(UserCacheState{_d->memory.values()});
}

QCoro::Task<void> UserCacheNotifier::hydrateFromDisk()
{
    const AliveGuard alive = _d->alive.guard();
    const quint64 account = _d->account;
    UserCacheHelper* disk = _d->disk;
    Completer<void> done = _d->hydrated;
    const std::optional<QString> owner = userCacheOwnerId(_d->service);
    try {
        if (owner && disk) {
            const QList<User> users = co_await disk->getRecentUsers();
            if (alive.isAlive() && _d->account == account && !users.isEmpty()) {
                for (const User& user : users) {
                    const std::optional<User> cached = _d->memory.get(user.id);
                    if (cached && cached->profileVersion >= user.profileVersion)
                        continue;
                    _d->memory.put(user.id, user);
                }
                publish();
            }
        }
    } catch (const std::exception&) {
        // A cache that cannot be read starts empty.
    }
    done.complete();
}

QCoro::Task<std::optional<User>> UserCacheNotifier::getUserById(QString id)
{
    if (std::optional<User> hit = _d->memory.get(id))
        co_return hit;
    if (!_d->service)
        co_return std::nullopt;
    if (_d->missing.contains(id))
        co_return std::nullopt;
    if (const auto it = _d->backoff.constFind(id); it != _d->backoff.constEnd() && *it > Clock::instance().now())
        co_return std::nullopt;

    const AliveGuard alive = _d->alive.guard();
    const quint64 account = _d->account;
    const std::optional<QString> owner = userCacheOwnerId(_d->service);
    std::optional<User> result;
    bool failed = false;
    try {
        if (owner && *owner == id) {
            result = co_await readSelf(id);
        } else {
            result = co_await lookUp(id);
        }
    } catch (const std::exception&) {
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (!alive.isAlive() || _d->account != account)
        co_return result;
    if (failed) {
        _d->backoff.insert(id, Clock::instance().now().plusMillis(kFailureBackoffMs));
        co_return std::nullopt;
    }
    _d->backoff.remove(id);
    if (!result) {
        _d->missing.insert(id);
    } else {
        _d->memory.put(id, *result);
        publish();
    }
    co_return result;
}

QCoro::Task<std::optional<User>> UserCacheNotifier::readSelf(QString id)
{
    UserCacheHelper& disk = *_d->disk;
    const AliveGuard alive = _d->alive.guard();
    const auto account = _d->account;
    // The account's disk and service end with it: a read that outlives it touches neither again.
    const auto sameAccount = [this, alive, account] { return alive.isAlive() && _d->account == account; };
    try {
        std::optional<User> stored = co_await disk.getUser(id);
        if (stored)
            co_return stored;
    } catch (const std::exception&) {
    }
    if (!sameAccount())
        co_return std::nullopt;
    std::optional<User> fetched = co_await _d->service->getUserById(id);
    if (fetched && sameAccount())
        spawn(_d->disk->saveUser(*fetched), "user cache save");
    co_return fetched;
}

QCoro::Task<std::optional<User>> UserCacheNotifier::lookUp(const QString& id)
{
    if (const auto it = _d->inFlight.find(id); it != _d->inFlight.end())
        return it->second.task();
    if (!_d->openBatch) {
        _d->openBatch = std::make_shared<Batch>();
        const AliveGuard alive = _d->alive.guard();
        _d->openBatch->timer = Scheduler::instance().singleShot(kBatchWindowMs, [this, alive] {
            if (alive.isAlive())
                sendLookups();
        });
    }
    Completer<std::optional<User>> pending;
    _d->openBatch->ids.append(id);
    _d->openBatch->waiters.emplace(id, pending);
    _d->inFlight.emplace(id, pending);
    return pending.task();
}

void UserCacheNotifier::sendLookups()
{
    std::shared_ptr<Batch> batch = std::exchange(_d->openBatch, nullptr);
    if (!batch)
        return;
    batch->timer.cancel();
    spawn(runBatch(std::move(batch)), "user cache look-up");
}

QCoro::Task<void> UserCacheNotifier::runBatch(std::shared_ptr<Batch> batch)
{
    const AliveGuard alive = _d->alive.guard();
    const quint64 account = _d->account;
    UserCacheHelper& disk = *_d->disk;
    UserService& service = *_d->service;
    const std::optional<QString> owner = userCacheOwnerId(&service);

    std::map<QString, User> found;
    std::exception_ptr error;
    if (owner) {
        try {
            found = co_await disk.getUsers(batch->ids);
        } catch (const std::exception& failure) {
            qDebug().noquote() << QStringLiteral("user cache: disk read failed, reading the batch remotely: ")
                                      + QString::fromUtf8(failure.what());
            found.clear();
        }
    }
    QStringList remote;
    for (const QString& id : batch->ids) {
        if (found.find(id) == found.end())
            remote.append(id);
    }
    if (!remote.isEmpty()) {
        try {
            const std::map<QString, User> fetched = co_await service.getUsersByIds(remote);
            QList<User> fresh;
            for (const QString& id : remote) {
                const auto it = fetched.find(id);
                if (it == fetched.end())
                    continue;
                found.insert_or_assign(id, it->second);
                fresh.append(it->second);
            }
            if (owner && !fresh.isEmpty())
                spawn(disk.saveUsers(fresh), "user cache save");
        } catch (...) {
            error = std::current_exception();
        }
    }

    const bool living = alive.isAlive() && _d->account == account;
    for (auto& [id, waiter] : batch->waiters) {
        if (living)
            _d->inFlight.erase(id);
        const auto it = found.find(id);
        if (it != found.end())
            waiter.complete(it->second);
        else if (error)
            waiter.fail(error);
        else
            waiter.complete(std::nullopt);
    }
}

QCoro::Task<void> UserCacheNotifier::preloadUsers(QStringList ids)
{
    QStringList wanted;
    for (const QString& id : ids) {
        if (!_d->memory.containsKey(id) && !wanted.contains(id))
            wanted.append(id);
    }
    if (wanted.isEmpty() || !_d->service)
        co_return;
    const AliveGuard alive = _d->alive.guard();
    const quint64 account = _d->account;
    UserService& service = *_d->service;
    UserCacheHelper& disk = *_d->disk;
    try {
        const std::map<QString, User> found = co_await service.getUsersByIds(wanted);
        if (!alive.isAlive() || _d->account != account)
            co_return;
        QList<User> got;
        for (const QString& id : wanted) {
            const auto it = found.find(id);
            if (it == found.end())
                continue;
            _d->memory.put(id, it->second);
            got.append(it->second);
        }
        publish();
        const std::optional<QString> owner = userCacheOwnerId(&service);
        if (owner && !got.isEmpty())
            spawn(disk.saveUsers(got), "user cache save");
    } catch (const std::exception&) {
    }
}

bool UserCacheNotifier::hasTried(const QString& id) const
{
    if (_d->memory.containsKey(id) || _d->missing.contains(id))
        return true;
    const auto it = _d->backoff.constFind(id);
    return it != _d->backoff.constEnd() && *it > Clock::instance().now();
}

std::optional<User> UserCacheNotifier::getCachedUser(const QString& id)
{
    return _d->memory.get(id);
}

void UserCacheNotifier::upsert(const User& user)
{
    _d->memory.put(user.id, user);
    _d->missing.remove(user.id);
    publish();
    if (const std::optional<QString> owner = userCacheOwnerId(_d->service))
        spawn(_d->disk->saveUser(user), "user cache save");
}

void UserCacheNotifier::applyIdentity(const QString& userId, const std::optional<QString>& avatarUrl,
                                      const std::optional<QString>& displayName, qint64 profileVersion)
{
    const std::optional<User> cached = _d->memory.get(userId);
    if (cached && cached->profileVersion >= profileVersion)
        return;
    if (!cached && (!displayName || displayName->trimmed().isEmpty()))
        return;
    User base;
    if (cached) {
        base = *cached;
    } else {
        base.id = userId;
        base.displayName = displayName->trimmed();
    }
    const User next = base.withIdentity(avatarUrl, displayName, profileVersion);
    upsert(next);
    if (cached && _d->prefetchAvatar && next.avatarUrl && !next.avatarUrl->isEmpty() && next.avatarUrl != cached->avatarUrl)
        spawn(_d->prefetchAvatar(*next.avatarUrl), "avatar prefetch");
    // A listener may stop listening while being told.
    const auto listeners = _d->changeListeners;
    for (const auto& [key, listener] : listeners)
        listener(next);
}

void UserCacheNotifier::clearCache()
{
    _d->memory.clear();
    _d->missing.clear();
    _d->backoff.clear();
    publish();
}

namespace {

// Into the window's account's profile cache at the time the new avatar is heard of.
QCoro::Task<void> userCacheAvatarPrefetch(QPointer<StateContainer> container, QString url)
{
    AccountSession* session = container ? container->session() : nullptr;
    if (session)
        co_await AvatarPrefetchService::of(*session).prefetch(std::move(url));
}

} // namespace

// The window's account's users, their disk cache and identity updates. The window's person
// directory holds this one holder for its life, so it follows the host's sessions instead of being
// made again; signed out it keeps what it is given and looks nothing up.
const Provider<UserCacheNotifier> userCacheProvider{"userCacheProvider", [](StateContainer& container) {
    QPointer<StateContainer> window(&container);
    UserCacheNotifier::AvatarPrefetch prefetch = [window](QString url) {
        return userCacheAvatarPrefetch(window, std::move(url));
    };
    SessionHost* host = container.sessionHost();
    AccountSession* now = host ? host->current() : nullptr;
    auto cache = now ? std::make_unique<UserCacheNotifier>(now->users(), now->userCache(), now->identities(), prefetch)
                     : std::make_unique<UserCacheNotifier>(prefetch);
    if (host) {
        UserCacheNotifier* follower = cache.get();
        QObject::connect(host, &SessionHost::sessionChanged, follower, [follower](AccountSession* next) {
            if (next)
                follower->followAccount(&next->users(), &next->userCache(), &next->identities());
            else
                follower->followAccount(nullptr, nullptr, nullptr);
        });
    }
    return cache;
}};

} // namespace tolvik
