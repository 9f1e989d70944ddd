#include "providers/session/cached_linked_work_notifier.h"

#include "database/cache/user_key_value_cache.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

LinkedWorkSnapshotStore preferencesSnapshotStore()
{
    LinkedWorkSnapshotStore store;
    store.read = [](QString key) -> QCoro::Task<std::optional<QString>> {
        if (key.isEmpty())
            co_return std::nullopt;
        co_return Preferences::instance().getString(key);
    };
    store.write = [](QString key, QString text) -> QCoro::Task<void> {
        if (!key.isEmpty())
            Preferences::instance().setString(key, text);
        co_return;
    };
    return store;
}

LinkedWorkSnapshotStore accountSnapshotStoreOf(StateContainer& container)
{
    // Read here, in the holder's factory: the holder is made again over the next account's.
    AccountSession* session = sessionOf(container);
    UserKeyValueCache* cache = session && !session->userId().isEmpty() ? &UserKeyValueCache::of(*session) : nullptr;
    LinkedWorkSnapshotStore store;
    store.read = [cache](QString key) -> QCoro::Task<std::optional<QString>> {
        if (!cache || key.isEmpty())
            co_return std::nullopt;
        co_return co_await cache->read(std::move(key));
    };
    store.write = [cache](QString key, QString text) -> QCoro::Task<void> {
        if (!cache || key.isEmpty())
            co_return;
        co_await cache->write(std::move(key), std::move(text));
    };
    return store;
}

std::optional<Json> CachedLinkedWorkBase::storedObject(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    std::optional<Json> json = parseJson(*text);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

QString CachedLinkedWorkBase::encodeSnapshot(const Json& json)
{
    return toJsonString(json);
}

void spawnLinkedWorkTask(QCoro::Task<void> task)
{
    spawn(std::move(task), "linked work refresh");
}

} // namespace tolvik
