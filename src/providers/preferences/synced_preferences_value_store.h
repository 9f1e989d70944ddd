#pragma once

#include "providers/navigation/synced_value_store.h"

#include <QPointer>

namespace tolvik {

class SyncedPreferencesNotifier;

// A window's synced values kept in its synced preferences: read from the
// signed-in user's map (else from the values this device kept for that user
// before they were synced), written through the store's debounced PATCH, and
// reported changed whenever that map changes (another device, a new user).
class SyncedPreferencesValueStore final : public SyncedValueStore
{
public:
    explicit SyncedPreferencesValueStore(SyncedPreferencesNotifier& preferences);

    Json value(const QString& key) const override;
    void setValue(const QString& key, const Json& value) override;
    std::function<void()> watch(std::function<void()> changed) override;

private:
    QPointer<SyncedPreferencesNotifier> _preferences;
};

// Makes every window keep its synced values in its own synced preferences.
void installSyncedPreferencesValueStore();

} // namespace tolvik
