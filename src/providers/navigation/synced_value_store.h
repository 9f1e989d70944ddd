#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class Preferences;
class StateContainer;

// Where the window keeps a user's synced preference values (the pane widths).
// The synced-preferences feature installs its own store, which also sends
// values to the user's other devices; until then values stay on this device.
class SyncedValueStore
{
public:
    virtual ~SyncedValueStore() = default;
    // Null when nothing is stored.
    virtual Json value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const Json& value) = 0;
    // Calls `changed` whenever values may have changed from elsewhere (another
    // device, another user signed in); answers what ends that. A store whose
    // values change only through setValue never calls it.
    virtual std::function<void()> watch(std::function<void()> changed);
};

// Keeps one user's values in Preferences, one JSON text per key under
// "synced:<user id>:<key>". Without a user values live in memory only.
class LocalSyncedValueStore final : public SyncedValueStore
{
public:
    explicit LocalSyncedValueStore(std::optional<QString> userId, Preferences* prefs = nullptr);
    ~LocalSyncedValueStore() override;

    Json value(const QString& key) const override;
    void setValue(const QString& key, const Json& value) override;

private:
    QString storageKey(const QString& key) const;
    Preferences& prefs() const;

    std::optional<QString> _userId;
    Preferences* _prefs;
    struct Memory;
    std::unique_ptr<Memory> _memory;
};

// A window's store for the user signed in there.
using SyncedValueStoreFactory =
    std::function<std::shared_ptr<SyncedValueStore>(StateContainer& window, const std::optional<QString>& userId)>;
// nullptr restores the local store.
void installSyncedValueStore(SyncedValueStoreFactory factory);
std::shared_ptr<SyncedValueStore> syncedValueStoreFor(StateContainer& window, const std::optional<QString>& userId);

} // namespace tolvik
