#include "screens/people/user_cache_directory.h"

#include "providers/users/user_cache_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/people/person_directory.h"

namespace tolvik {

UserCacheDirectory::UserCacheDirectory(UserCacheNotifier& cache, InMemoryPersonDirectory& directory, QObject* parent)
    : QObject(parent)
    , _cache(cache)
    , _directory(directory)
{
    connect(&_cache, &StateNotifierBase::changed, this, &UserCacheDirectory::sync);
    connect(&_directory, &PersonDirectory::identityWatched, this, &UserCacheDirectory::watch);
    connect(&_directory, &PersonDirectory::identityReleased, this, &UserCacheDirectory::release);
    sync();
}

UserCacheDirectory::~UserCacheDirectory()
{
    for (const auto& stop : std::as_const(_watches))
        stop();
}

void UserCacheDirectory::sync()
{
    if (_cache.isDisposed())
        return;
    QSet<QString> now;
    for (const User& user : _cache.state().users) {
        now.insert(user.id);
        _directory.setUser(CachedUser{user.id, user.displayName, user.avatarUrl.value_or(QString())});
    }
    for (const QString& id : std::as_const(_shown)) {
        if (!now.contains(id))
            _directory.removeUser(id);
    }
    _shown = std::move(now);
}

void UserCacheDirectory::watch(const QString& id)
{
    if (_watches.contains(id))
        return;
    _watches.insert(id, _cache.watchIdentity(id));
    if (!_cache.isDisposed() && !_cache.hasTried(id))
        spawn(_cache.getUserById(id), "person look-up");
}

void UserCacheDirectory::release(const QString& id)
{
    if (auto stop = _watches.take(id))
        stop();
}

} // namespace tolvik
