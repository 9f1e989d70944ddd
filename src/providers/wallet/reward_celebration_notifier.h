#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

// One reward pop-up: the key of what earned it ("message:<id>") and the amounts by currency.
struct RewardCelebration
{
    QString key;
    QMap<QString, int> amounts;
    bool operator==(const RewardCelebration&) const = default;
};

// The pop-ups waiting to show. An inline view that shows a reward itself
// claims its key so no pop-up shows for it meanwhile, and releases it when done.
class RewardCelebrationQueue
{
public:
    // Queued unless already seen or claimed (a claimed one is kept aside).
    void enqueue(const RewardCelebration& celebration);
    void claim(const QString& key);
    // Shown: remembered as seen. Otherwise a reward kept aside is queued again.
    void release(const QString& key, bool shown);

    std::optional<RewardCelebration> current() const;
    bool isClaimed(const QString& key) const { return _claimed.contains(key); }
    bool isSeen(const QString& key) const { return _seen.contains(key); }
    // The shown pop-up was closed.
    void dismissCurrent();

private:
    QList<RewardCelebration> _queue;
    QMap<QString, RewardCelebration> _setAside;
    QSet<QString> _claimed;
    QSet<QString> _seen;
};

struct RewardCelebrationState
{
    std::optional<RewardCelebration> current;
    bool operator==(const RewardCelebrationState&) const = default;
};

// The window's reward pop-ups; the state is the pop-up to show now.
class RewardCelebrationNotifier : public StateNotifier<RewardCelebrationState>
{
    Q_OBJECT

public:
    RewardCelebrationNotifier() : StateNotifier<RewardCelebrationState>({}) {}

    RewardCelebrationQueue& queue() { return _queue; }
    // Makes the queue's current pop-up the state.
    void publish();

private:
    RewardCelebrationQueue _queue;
};

extern const Provider<RewardCelebrationNotifier> rewardCelebrationProvider;

} // namespace tolvik
