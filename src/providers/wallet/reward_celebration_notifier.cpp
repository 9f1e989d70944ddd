#include "providers/wallet/reward_celebration_notifier.h"

#include "core/features/app_feature.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/wallet/currency_notifier.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

RewardCelebration::RewardCelebration(QList<RewardGranted> rewards) : _rewards(std::move(rewards))
{
    Q_ASSERT(!_rewards.isEmpty());
}

QStringList RewardCelebration::keys() const
{
    QStringList keys;
    keys.reserve(_rewards.size());
    for (const RewardGranted& reward : _rewards)
        keys.append(reward.key());
    return keys;
}

CurrencyAmounts RewardCelebration::amounts() const
{
    CurrencyAmounts sums;
    for (const RewardGranted& reward : _rewards) {
        for (const CurrencyAmounts::Entry& entry : reward.amounts)
            sums.set(entry.key, sums.value(entry.key) + entry.amount);
    }
    return sums;
}

QMap<QString, QString> RewardCelebration::labels() const
{
    QMap<QString, QString> merged;
    for (const RewardGranted& reward : _rewards) {
        for (auto it = reward.labels.cbegin(); it != reward.labels.cend(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

std::optional<QString> RewardCelebration::detail() const
{
    if (_rewards.size() == 1)
        return head().detail;
    const auto documents = std::count_if(_rewards.cbegin(), _rewards.cend(), [](const RewardGranted& reward) {
        return reward.kind == QLatin1String("document");
    });
    const qsizetype messages = _rewards.size() - documents;
    QStringList parts;
    if (messages == 1)
        parts << QStringLiteral("1 message");
    else if (messages > 1)
        parts << QString::number(messages) + QStringLiteral(" messages");
    if (documents == 1)
        parts << QStringLiteral("a document");
    else if (documents > 1)
        parts << QString::number(documents) + QStringLiteral(" documents");
    return QStringLiteral("for ") + parts.join(QStringLiteral(" and "));
}

bool RewardCelebration::mergeable(const QString& kind)
{
    return kind == QLatin1String("message") || kind == QLatin1String("document") || kind == QLatin1String("link_share");
}

RewardCelebrationQueue::RewardCelebrationQueue(KindShown shown) : _shown(std::move(shown)) {}

void RewardCelebrationQueue::remember(const QString& key)
{
    const quint64 order = ++_seenCounter;
    _seenOrder.insert(key, order);
    _seenLine.emplace_back(order, key);
    while (_seenOrder.size() > kSeenBound && !_seenLine.empty()) {
        const auto [oldest, oldKey] = _seenLine.front();
        _seenLine.pop_front();
        // An entry superseded by a later remembering is not the key's place any more.
        if (_seenOrder.value(oldKey) == oldest)
            _seenOrder.remove(oldKey);
    }
    // Keys remembered again and again leave superseded entries behind: drop them now and then.
    if (_seenLine.size() > std::size_t(4 * kSeenBound)) {
        std::erase_if(_seenLine, [this](const std::pair<quint64, QString>& entry) {
            return _seenOrder.value(entry.second) != entry.first;
        });
    }
}

bool RewardCelebrationQueue::offer(const RewardGranted& reward)
{
    const QString key = reward.key();
    if (_seenOrder.contains(key))
        return false;
    remember(key);
    if (_claimed.contains(key))
        _held.insert(key, reward);
    else
        enqueue(reward);
    return true;
}

void RewardCelebrationQueue::enqueue(const RewardGranted& reward)
{
    if (!_currentRewards.isEmpty() && RewardCelebration::mergeable(_currentRewards.first().kind) && joinsCard(reward)) {
        _currentRewards.append(reward);
        update();
        return;
    }
    _line.push_back(reward);
    fill();
}

void RewardCelebrationQueue::fill()
{
    while (_currentRewards.isEmpty() && !_line.empty()) {
        RewardGranted next = std::move(_line.front());
        _line.pop_front();
        // Not shown: dropped for good, its key stays remembered.
        if (!shown(next.kind))
            continue;
        const bool gathers = RewardCelebration::mergeable(next.kind);
        _currentRewards.append(std::move(next));
        if (gathers) {
            for (auto it = _line.begin(); it != _line.end();) {
                if (joinsCard(*it)) {
                    _currentRewards.append(std::move(*it));
                    it = _line.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    update();
}

void RewardCelebrationQueue::update()
{
    if (_currentRewards.isEmpty()) {
        _card.reset();
        _cardStale = false;
        return;
    }
    _cardStale = true;
}

const RewardCelebrationCardRef& RewardCelebrationQueue::current() const
{
    if (_cardStale) {
        _cardStale = false;
        if (!_card || _card->rewards() != _currentRewards)
            _card = std::make_shared<const RewardCelebration>(_currentRewards);
    }
    return _card;
}

void RewardCelebrationQueue::claim(const QString& key)
{
    _claimed.insert(key);
    const auto waiting = std::find_if(_line.begin(), _line.end(), [&key](const RewardGranted& r) { return r.key() == key; });
    if (waiting != _line.end()) {
        _held.insert(key, *waiting);
        _line.erase(waiting);
        return;
    }
    // A reward alone on its card stays: its pop-up is not withdrawn.
    if (_currentRewards.size() < 2)
        return;
    for (qsizetype i = 0; i < _currentRewards.size(); ++i) {
        if (_currentRewards[i].key() == key) {
            _held.insert(key, _currentRewards.takeAt(i));
            update();
            return;
        }
    }
}

void RewardCelebrationQueue::release(const QString& key, bool consumed)
{
    _claimed.remove(key);
    const std::optional<RewardGranted> held =
        _held.contains(key) ? std::optional<RewardGranted>(_held.take(key)) : std::nullopt;
    if (consumed) {
        remember(key);
        return;
    }
    if (held)
        enqueue(*held);
}

void RewardCelebrationQueue::dismiss(const QStringList& keys)
{
    _currentRewards.removeIf([&keys](const RewardGranted& reward) { return keys.contains(reward.key()); });
    fill();
}

void RewardCelebrationQueue::reset()
{
    _seenOrder.clear();
    _seenLine.clear();
    _claimed.clear();
    _held.clear();
    _line.clear();
    _currentRewards.clear();
    _card.reset();
    _cardStale = false;
}

RewardCelebrationNotifier::RewardCelebrationNotifier(RewardCelebrationQueue::KindShown shown, NewReward onNewReward,
                                                     Listen listen)
    : StateNotifier<RewardCelebrationState>({})
    , _queue(std::move(shown))
    , _onNewReward(std::move(onNewReward))
    , _listen(std::move(listen))
{
}

void RewardCelebrationNotifier::offer(const RewardGranted& reward)
{
    if (isDisposed() || !_queue.offer(reward))
        return;
    if (_onNewReward)
        _onNewReward(reward);
    publish();
}

void RewardCelebrationNotifier::publish()
{
    if (isDisposed())
        return;
    setState({_queue.current()});
}

void RewardCelebrationNotifier::dismiss(const QStringList& keys)
{
    _queue.dismiss(keys);
    publish();
}

void RewardCelebrationNotifier::reset()
{
    _queue.reset();
    publish();
}

void RewardCelebrationNotifier::userChanged(const std::optional<QString>& userId)
{
    const std::optional<QString> previous = std::exchange(_userId, userId);
    if (previous && previous != userId)
        reset();
    if (_listen)
        _listen(userId);
}

bool rewardKindShown(const QString& kind, bool gamificationAvailable, bool knowledgeRewardsAllowed)
{
    return RewardCelebration::mergeable(kind) ? knowledgeRewardsAllowed : gamificationAvailable;
}

const Provider<RewardCelebrationNotifier> rewardCelebrationProvider{
    "rewardCelebrationProvider", [](StateContainer& container) {
        QPointer<StateContainer> owner(&container);
        // Read when a reward's turn comes, so a policy change reaches rewards still waiting.
        auto shown = [owner](const QString& kind) {
            if (!owner)
                return false;
            return rewardKindShown(
                kind, owner->read(isGamificationAvailableProvider).state(),
                owner->read(featurePolicyDecisionProvider(AppFeature::knowledgeRewards)).state().available);
        };
        auto refreshWallet = [owner](const RewardGranted&) {
            if (owner)
                spawn(owner->read(currencyProvider).refreshWallet(), "wallet refresh after a reward");
        };
        auto& events = container.read(walletChangesProvider);
        auto service = std::make_shared<QPointer<RewardEventsService>>(events.state());
        auto listenFor = [service](const std::optional<QString>& userId) {
            if (!*service)
                return;
            if (userId)
                (*service)->start(*userId);
            else
                (*service)->stop();
        };
        auto holder = std::make_unique<RewardCelebrationNotifier>(std::move(shown), std::move(refreshWallet),
                                                                  std::move(listenFor));
        RewardCelebrationNotifier* celebration = holder.get();
        auto stream = std::make_shared<QMetaObject::Connection>();
        auto follow = [celebration, service, stream](RewardEventsService* next) {
            QObject::disconnect(*stream);
            *service = next;
            if (next)
                *stream = QObject::connect(next, &RewardEventsService::events, celebration,
                                           [celebration](const RewardGranted& reward) { celebration->offer(reward); });
        };
        follow(events.state());
        listen(events, celebration, [follow](RewardEventsService* next) { follow(next); });
        listen(container.read(walletUserIdProvider), celebration,
               [celebration](const std::optional<QString>& userId) { celebration->userChanged(userId); }, true);
        return holder;
    }};

} // namespace tolvik
