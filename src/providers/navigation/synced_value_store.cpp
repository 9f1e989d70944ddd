#include "providers/navigation/synced_value_store.h"

#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <map>

namespace tolvik {

std::function<void()> SyncedValueStore::watch(std::function<void()>)
{
    return [] {};
}

struct LocalSyncedValueStore::Memory
{
    std::map<QString, Json> values;
};

LocalSyncedValueStore::LocalSyncedValueStore(std::optional<QString> userId, Preferences* prefs)
    : _userId(std::move(userId)), _prefs(prefs), _memory(std::make_unique<Memory>())
{
}

LocalSyncedValueStore::~LocalSyncedValueStore() = default;

Preferences& LocalSyncedValueStore::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

QString LocalSyncedValueStore::storageKey(const QString& key) const
{
    return QStringLiteral("synced:") + *_userId + QLatin1Char(':') + key;
}

Json LocalSyncedValueStore::value(const QString& key) const
{
    if (!_userId) {
        const auto found = _memory->values.find(key);
        return found == _memory->values.end() ? Json() : found->second;
    }
    const std::optional<QString> text = prefs().getString(storageKey(key));
    if (!text)
        return Json();
    return Json::parse(text->toStdString(), nullptr, false); // damaged text reads as discarded, not a throw
}

void LocalSyncedValueStore::setValue(const QString& key, const Json& value)
{
    if (!_userId) {
        _memory->values[key] = value;
        return;
    }
    prefs().setString(storageKey(key), QString::fromStdString(value.dump()));
}

namespace {
SyncedValueStoreFactory& syncedValueStoreFactorySlot()
{
    static SyncedValueStoreFactory factory;
    return factory;
}
} // namespace

void installSyncedValueStore(SyncedValueStoreFactory factory)
{
    syncedValueStoreFactorySlot() = std::move(factory);
}

std::shared_ptr<SyncedValueStore> syncedValueStoreFor(StateContainer& window, const std::optional<QString>& userId)
{
    if (const SyncedValueStoreFactory& factory = syncedValueStoreFactorySlot())
        return factory(window, userId);
    return std::make_shared<LocalSyncedValueStore>(userId);
}

} // namespace tolvik
