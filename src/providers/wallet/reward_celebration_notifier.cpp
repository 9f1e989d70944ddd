#include "providers/wallet/reward_celebration_notifier.h"

#include "providers/state/state_container.h"

#include <algorithm>

namespace tolvik {

void RewardCelebrationQueue::enqueue(const RewardCelebration& celebration)
{
    if (_seen.contains(celebration.key))
        return;
    if (_claimed.contains(celebration.key)) {
        _setAside.insert(celebration.key, celebration);
        return;
    }
    _queue.append(celebration);
}

void RewardCelebrationQueue::claim(const QString& key)
{
    _claimed.insert(key);
    const auto found = std::find_if(_queue.begin(), _queue.end(),
                                    [&key](const RewardCelebration& queued) { return queued.key == key; });
    if (found == _queue.end())
        return;
    _setAside.insert(key, *found);
    _queue.erase(found);
}

void RewardCelebrationQueue::release(const QString& key, bool shown)
{
    _claimed.remove(key);
    const std::optional<RewardCelebration> kept =
        _setAside.contains(key) ? std::optional<RewardCelebration>(_setAside.take(key)) : std::nullopt;
    if (shown) {
        _seen.insert(key);
        return;
    }
    if (kept)
        _queue.append(*kept);
}

std::optional<RewardCelebration> RewardCelebrationQueue::current() const
{
    if (_queue.isEmpty())
        return std::nullopt;
    return _queue.first();
}

void RewardCelebrationQueue::dismissCurrent()
{
    if (_queue.isEmpty())
        return;
    _seen.insert(_queue.takeFirst().key);
}

void RewardCelebrationNotifier::publish()
{
    setState({_queue.current()});
}

const Provider<RewardCelebrationNotifier> rewardCelebrationProvider{
    "rewardCelebrationProvider", [](StateContainer&) { return std::make_unique<RewardCelebrationNotifier>(); }};

} // namespace tolvik
