#include "providers/users/cached_user.h"

#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"

namespace tolvik {

bool CachedUserView::operator==(const CachedUserView& other) const
{
    if (user.has_value() != other.user.has_value())
        return false;
    return !user || (user->avatarUrl == other.user->avatarUrl && user->displayName == other.user->displayName);
}

CachedUserNotifier::CachedUserNotifier(UserCacheNotifier& cache, QString id)
    : StateNotifier(CachedUserView{cache.state().find(id)}), _cache(&cache), _id(std::move(id))
{
    _connection = QObject::connect(&cache, &StateNotifierBase::changed, this, [this] { refresh(); });
}

CachedUserNotifier::~CachedUserNotifier()
{
    QObject::disconnect(_connection);
}

void CachedUserNotifier::onDispose()
{
    QObject::disconnect(_connection);
}

void CachedUserNotifier::refresh()
{
    if (isDisposed() || _cache->isDisposed())
        return;
    setState(CachedUserView{_cache->state().find(_id)});
}

const FamilyProvider<CachedUserNotifier, QString> cachedUserProvider{
    "cachedUserProvider",
    [](StateContainer& container, const QString& id) {
        return std::make_unique<CachedUserNotifier>(container.read(userCacheProvider), id);
    },
    FamilyOptions{.autoDispose = true}};

std::optional<User> watchCachedUser(StateContainer& container, const QString& id)
{
    return container.read(cachedUserProvider(id)).state().user;
}

} // namespace tolvik
