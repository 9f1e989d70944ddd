#pragma once

#include "models/user/user.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QMetaObject>
#include <QString>

#include <optional>

namespace tolvik {

class UserCacheNotifier;

// One id's cached record as a screen sees it: a change is a new name, a new
// avatar, or the record appearing or going.
struct CachedUserView
{
    std::optional<User> user;

    bool operator==(const CachedUserView& other) const;
};

// Follows the user cache for one id; starts no look-up.
class CachedUserNotifier final : public StateNotifier<CachedUserView>
{
public:
    CachedUserNotifier(UserCacheNotifier& cache, QString id);
    ~CachedUserNotifier() override;

protected:
    void onDispose() override;

private:
    void refresh() override;

    UserCacheNotifier* _cache;
    QString _id;
    QMetaObject::Connection _connection;
};

// Reading it makes userCacheProvider a dependency of the member.
extern const FamilyProvider<CachedUserNotifier, QString> cachedUserProvider;

// For a screen's build: the cached record of the id, or none. Listen to
// cachedUserProvider(id) to rebuild when its name or avatar changes.
std::optional<User> watchCachedUser(StateContainer& container, const QString& id);

} // namespace tolvik
