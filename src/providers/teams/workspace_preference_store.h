#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// What the teams read of the synced preferences: whose they are, whether the
// server copy was read, "workspace.active", and whether the time tracker tracks.
struct WorkspacePreferenceState
{
    std::optional<QString> userId;
    bool synced = false;
    bool hasActiveWorkspace = false;             // a value is stored under the key
    std::optional<QString> activeWorkspace;      // that value when it is non-empty text
    bool trackingOn = false;                     // "time-tracker.settings" has "track": true

    bool operator==(const WorkspacePreferenceState&) const = default;
};

// The synced preference "workspace.active" (default "personal"), kept in
// memory with the adopt-once and edited-here rules. The window binds it to its
// synced preferences (bindWorkspacePreference), which feed load() and take
// each write through the write-back.
class WorkspacePreferenceStore : public StateNotifier<WorkspacePreferenceState>
{
public:
    static constexpr const char* kKey = "workspace.active";

    WorkspacePreferenceStore() : StateNotifier(WorkspacePreferenceState{}) {}

    // Writes the value now (marks it edited on this device) and queues it for the server.
    virtual void setActiveWorkspace(const QString& mode);
    // The stored value, once: none when it was adopted before, edited here,
    // absent or not non-empty text.
    virtual std::optional<QString> adoptActiveWorkspaceOnce();

    // What the store loaded for a user (the feeding side).
    void load(WorkspacePreferenceState loaded);
    // Where setActiveWorkspace sends the new value besides this store.
    void setWriteBack(std::function<void(const QString&)> writeBack) { _writeBack = std::move(writeBack); }

    int writes() const { return _writes; }

private:
    bool _adopted = false;
    bool _editedHere = false;
    int _writes = 0;
    std::function<void(const QString&)> _writeBack;
};

extern const Provider<WorkspacePreferenceStore> workspacePreferenceStoreProvider;

} // namespace tolvik
