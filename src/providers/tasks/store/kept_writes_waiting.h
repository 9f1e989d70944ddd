#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QSet>
#include <QString>

#include <functional>

namespace tolvik {

class OfflineTaskSyncService;

// The entities whose kept writes wait in the account's queue ("cycle:<id>", "goal:<id>",
// "stage:<task id>", "library:moves", "comment:<thread id>").
struct KeptWritesWaitingState
{
    QSet<QString> entities;

    bool waits(const QString& entity) const { return entities.contains(entity); }
    // Any entity of the kind ("stage:", say).
    bool waitsAny(const QString& prefix) const;
    bool operator==(const KeptWritesWaitingState&) const = default;
};

// Follows the queue's waiting entities; signed out (no queue): none, ever.
class KeptWritesWaitingNotifier final : public StateNotifier<KeptWritesWaitingState>
{
public:
    explicit KeptWritesWaitingNotifier(OfflineTaskSyncService* queue = nullptr);
    ~KeptWritesWaitingNotifier() override;

private:
    void onDispose() override;
    void follow();

    OfflineTaskSyncService* _queue = nullptr;
    std::function<void()> _stop;
};

// Over the window's account.
extern const Provider<KeptWritesWaitingNotifier> keptWritesWaitingProvider;

} // namespace tolvik
