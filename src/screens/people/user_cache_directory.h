#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

namespace tolvik {

class GatewayIdentityService;
class InMemoryPersonDirectory;
class UserCacheNotifier;

// Feeds the people controls from the user cache: every cached record shows in
// the directory (and leaves it with the record), and an id that an avatar or
// name starts watching is watched at the gateway and looked up once.
class UserCacheDirectory : public QObject
{
public:
    // All three must outlive this object.
    UserCacheDirectory(UserCacheNotifier& cache, InMemoryPersonDirectory& directory, GatewayIdentityService& identities,
                       QObject* parent = nullptr);
    ~UserCacheDirectory() override;

private:
    void sync();
    void watch(const QString& id);
    void release(const QString& id);

    UserCacheNotifier& _cache;
    InMemoryPersonDirectory& _directory;
    GatewayIdentityService& _identities;
    QSet<QString> _shown;
    QHash<QString, std::function<void()>> _watches;
};

} // namespace tolvik
