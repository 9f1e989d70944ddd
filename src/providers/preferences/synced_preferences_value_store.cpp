#include "providers/preferences/synced_preferences_value_store.h"

#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"

namespace tolvik {

SyncedPreferencesValueStore::SyncedPreferencesValueStore(SyncedPreferencesNotifier& preferences)
    : _preferences(&preferences)
{
}

Json SyncedPreferencesValueStore::value(const QString& key) const
{
    if (!_preferences)
        return Json();
    const Json& values = _preferences->state().values;
    const auto found = values.find(key.toStdString());
    if (found != values.end())
        return *found;
    // Widths kept only on this device before they were synced still show
    // until the user sets one again.
    if (const std::optional<QString>& user = _preferences->loadedUserId())
        return LocalSyncedValueStore(*user, &_preferences->mirrorStore()).value(key);
    return Json();
}

void SyncedPreferencesValueStore::setValue(const QString& key, const Json& value)
{
    if (_preferences)
        _preferences->set(key, value);
}

std::function<void()> SyncedPreferencesValueStore::watch(std::function<void()> changed)
{
    if (!_preferences)
        return [] {};
    const QMetaObject::Connection connection =
        QObject::connect(_preferences.data(), &StateNotifierBase::changed, _preferences.data(),
                         [changed = std::move(changed)] { changed(); });
    return [connection] { QObject::disconnect(connection); };
}

void installSyncedPreferencesValueStore()
{
    installSyncedValueStore([](StateContainer& window, const std::optional<QString>&) -> std::shared_ptr<SyncedValueStore> {
        return std::make_shared<SyncedPreferencesValueStore>(window.read(syncedPreferencesProvider));
    });
}

} // namespace tolvik
