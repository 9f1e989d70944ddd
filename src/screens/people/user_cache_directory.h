#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

namespace tolvik {

class InMemoryPersonDirectory;
class UserCacheNotifier;

// Feeds the people controls from the user cache: every cached record shows in
// the directory (and leaves it with the record), and an id that an avatar or
// name starts watching is watched at the gateway and looked up once.
class UserCacheDirectory : public QObject
{
public:
    // Both must outlive this object. Watches go to the gateway of the account the cache follows.
    UserCacheDirectory(UserCacheNotifier& cache, InMemoryPersonDirectory& directory, QObject* parent = nullptr);
    ~UserCacheDirectory() override;

private:
    void sync();
    void watch(const QString& id);
    void release(const QString& id);

    UserCacheNotifier& _cache;
    InMemoryPersonDirectory& _directory;
    QSet<QString> _shown;
    QHash<QString, std::function<void()>> _watches;
};

} // namespace tolvik
