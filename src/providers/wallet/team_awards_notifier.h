#pragma once

#include "models/wallet/wallet_records.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

class Clock;
class CurrencyService;
class SnapshotCache;

// An award on its way to the backend. Its id is also the request's idempotency key, so a retry
// of the same pending award cannot award twice.
struct PendingAward
{
    QString id;
    QString recipientId;
    QString recipientName;
    QString currency;
    qint64 amount = 0;
    std::optional<QString> note;
    std::optional<QString> taskId;
    std::optional<QString> error; // set when sending failed

    PendingAward withError(std::optional<QString> error) const;
    bool operator==(const PendingAward&) const = default;
};

struct TeamAwardsState
{
    QList<CurrencyTransaction> items; // the backend's order
    QList<PendingAward> pending;      // the latest attempt first
    std::optional<QString> nextCursor;
    bool loading = true; // until the first backend answer or its failure
    bool loadingMore = false;
    QSet<QString> undoing; // transaction ids whose undo runs

    bool operator==(const TeamAwardsState&) const = default;
};

// The awards of one workspace: the cached list first ("awards:<team>"), then the backend's with
// paging, awards being sent (keyed by their request id) and undos in flight.
class TeamAwardsNotifier final : public StateNotifier<TeamAwardsState>
{
public:
    struct Deps
    {
        QString teamId;
        std::optional<QString> userId;
        CurrencyService* service = nullptr; // none (signed out): nothing is read or sent
        SnapshotCache* cache = nullptr;
        Clock* clock = nullptr; // the window's; stamps an answered award's row
    };

    explicit TeamAwardsNotifier(Deps deps);

    static QString cacheKey(const QString& teamId) { return QStringLiteral("awards:") + teamId; }

    // These never fail: a failure ends loading (the list stays) or shows on the pending award.
    [[nodiscard]] QCoro::Task<void> refreshAwards();
    [[nodiscard]] QCoro::Task<void> loadMore();
    [[nodiscard]] QCoro::Task<void> award(PendingAward award);
    // Passes a failure on; does nothing for a row that cannot be undone or is being undone.
    [[nodiscard]] QCoro::Task<void> undo(CurrencyTransaction transaction);
    void dismiss(const QString& pendingId);

    const QString& teamId() const { return _deps.teamId; }

private:
    friend struct TeamAwardsRuns;
    TeamAwardsNotifier::Deps _deps;
};

// The sentence for a failed award or undo.
QString awardErrorMessage(const std::exception_ptr& error);

// A workspace's awards, kept while a screen watches them.
extern const FamilyProvider<TeamAwardsNotifier, QString> teamAwardsProvider;

} // namespace tolvik
