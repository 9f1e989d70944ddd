#pragma once

#include "models/wallet/currency_amounts.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/wallet/reward_events_service.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// One pop-up card: a non-empty list of rewards, the first its head.
class RewardCelebration
{
public:
    explicit RewardCelebration(QList<RewardGranted> rewards);

    const QList<RewardGranted>& rewards() const { return _rewards; }
    const RewardGranted& head() const { return _rewards.first(); }
    QStringList keys() const;
    // Summed per currency, currencies in the order they first appear.
    CurrencyAmounts amounts() const;
    // Every reward's labels, a later one replacing an earlier one of the same key.
    QMap<QString, QString> labels() const;
    // One reward: its own detail. Several: "for 3 messages and a document".
    std::optional<QString> detail() const;

    // The knowledge kinds, which gather on one card.
    static bool mergeable(const QString& kind);

private:
    QList<RewardGranted> _rewards;
};

using RewardCelebrationCardRef = std::shared_ptr<const RewardCelebration>;

// Which rewards are shown, which share a card and in what order cards follow; an inline view
// may claim a key to show that reward itself.
class RewardCelebrationQueue
{
public:
    static constexpr int kSeenBound = 256;
    using KindShown = std::function<bool(const QString& kind)>;

    // No test: every kind is shown.
    explicit RewardCelebrationQueue(KindShown shown = {});

    // False, changing nothing, for a key among the remembered ones.
    bool offer(const RewardGranted& reward);
    void claim(const QString& key);
    // Consumed: the reward was shown inline and never pops up. Otherwise a held one queues again.
    void release(const QString& key, bool consumed);
    void dismiss(const QStringList& keys);
    void reset();

    // Compared by identity: a new card only when its rewards change. Made when asked for, so a
    // burst of offers does not copy a growing card each time.
    const RewardCelebrationCardRef& current() const;
    bool isClaimed(const QString& key) const { return _claimed.contains(key); }
    bool isSeen(const QString& key) const { return _seenOrder.contains(key); }
    qsizetype waiting() const { return qsizetype(_line.size()); }

private:
    void remember(const QString& key);
    void enqueue(const RewardGranted& reward);
    void fill();
    void update();
    bool shown(const QString& kind) const { return !_shown || _shown(kind); }
    bool joinsCard(const RewardGranted& reward) const
    {
        return RewardCelebration::mergeable(reward.kind) && shown(reward.kind);
    }

    KindShown _shown;
    // Insertion order by a rising number; the oldest is the lowest.
    QHash<QString, quint64> _seenOrder;
    std::deque<std::pair<quint64, QString>> _seenLine; // may hold stale entries, skipped on eviction
    quint64 _seenCounter = 0;
    QSet<QString> _claimed;
    QHash<QString, RewardGranted> _held;
    std::deque<RewardGranted> _line;
    QList<RewardGranted> _currentRewards;
    mutable RewardCelebrationCardRef _card;
    mutable bool _cardStale = false;
};

struct RewardCelebrationState
{
    RewardCelebrationCardRef current; // none: nothing to show
    bool operator==(const RewardCelebrationState& other) const { return current == other.current; }
};

// The window's reward pop-ups; the state is the card to show now.
class RewardCelebrationNotifier : public StateNotifier<RewardCelebrationState>
{
    Q_OBJECT

public:
    using NewReward = std::function<void(const RewardGranted&)>;
    // Starts listening for a user id, stops for none.
    using Listen = std::function<void(const std::optional<QString>&)>;

    explicit RewardCelebrationNotifier(RewardCelebrationQueue::KindShown shown = {}, NewReward onNewReward = {},
                                       Listen listen = {});

    RewardCelebrationQueue& queue() { return _queue; }
    // A reward from the events stream: a new key runs the new-reward callback, then publishes.
    void offer(const RewardGranted& reward);
    void dismiss(const QStringList& keys);
    void reset();
    // Makes the queue's current card the state (after claim or release by an inline view).
    void publish();
    // The signed-in user: a switch away from an account clears everything, the first one does not.
    void userChanged(const std::optional<QString>& userId);

private:
    // Disposal stops nothing: the account's events service is shared by its windows and ends with
    // the session, so closing one window must not silence the others.
    RewardCelebrationQueue _queue;
    NewReward _onNewReward;
    Listen _listen;
    std::optional<QString> _userId;
};

extern const Provider<RewardCelebrationNotifier> rewardCelebrationProvider;

// Whether a reward of that kind may show: knowledge kinds by the knowledge-rewards policy, the
// rest by gamification.
bool rewardKindShown(const QString& kind, bool gamificationAvailable, bool knowledgeRewardsAllowed);

} // namespace tolvik
