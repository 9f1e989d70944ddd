#pragma once

#include "models/stages/gate_state.h"
#include "models/stages/stage_history.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Scheduler;
class StagesService;

// The key of a decision on one gate: group key, ":", gate key.
QString gateDecisionKey(const QString& groupKey, const QString& gateKey);
// The key of a decision on the release pipeline as a whole.
inline QString releaseGroupDecisionKey()
{
    return QStringLiteral("release:*");
}

// Where a gate decision was taken, sent as the decision's evidence "decided_from".
enum class GateDecisionSource { taskPage, chatRow };

// What stands and what happened in one task's pipelines.
struct StageActivityState
{
    // The first history page, then every page loadMore added, in the server's order.
    QList<StageHistoryItem> history;
    std::optional<QString> nextCursor;
    // A page or the snapshot was shown, or the first fetch failed.
    bool historyLoaded = false;
    bool loadingMore = false;
    std::optional<QString> historyError;
    // By group key.
    QMap<QString, GateState> gates;
    QMap<QString, QString> gateErrors;
    // Decisions in flight by decision key, each with the state it asks for ("vetoed", "waived").
    QMap<QString, QString> pendingDecisions;
    QMap<QString, QString> decisionFailures;

    std::optional<GateState> gatesOf(const QString& groupKey) const;
    bool operator==(const StageActivityState&) const = default;
};

// One task's stage activity: paints the account's snapshot first, then the backend's history
// (paged by cursor) and gate states; decides gates, one flight per decision key. No operation
// fails towards its caller: every failure ends in the state. Every step after a wait checks that
// the holder still lives.
class StageActivityNotifier final : public StateNotifier<StageActivityState>
{
public:
    // `owner` names the snapshot (none: nobody is signed in and nothing loads). `service`
    // outlives the holder. With `retries`, a first page or a group's gates whose read failed in a
    // way that may pass is read again by itself while a view listens.
    StageActivityNotifier(StagesService& service, std::optional<QString> owner, QString taskId,
                          Scheduler* retries = nullptr);
    ~StageActivityNotifier() override;

    const QString& taskId() const { return _taskId; }

    // The history's first page and the gates of each group, all at once; settles when every
    // fetch has. The first call paints the snapshot before anything is sent.
    [[nodiscard]] QCoro::Task<void> load(QStringList groupKeys, QString teamId);
    // Nothing without a cursor or while a page loads already.
    [[nodiscard]] QCoro::Task<void> loadMore();
    // Holds (veto) or releases one gate; a second call under the same key while one flies is
    // ignored.
    [[nodiscard]] QCoro::Task<void> decide(QString gateKey, QString groupKey, bool veto, QString teamId);
    // Waives every pending gate of "release"; nothing without any.
    [[nodiscard]] QCoro::Task<void> approveGroup(QString teamId, GateDecisionSource from = GateDecisionSource::chatRow);
    // Installs the "hold" gate on "release" (every time) and vetoes it.
    [[nodiscard]] QCoro::Task<void> holdGroup(QString teamId, GateDecisionSource from = GateDecisionSource::taskPage);
    // Waives "release"'s "hold" gate; only while it is vetoed.
    [[nodiscard]] QCoro::Task<void> releaseGroup(QString teamId,
                                                 GateDecisionSource from = GateDecisionSource::taskPage);

    // What the snapshot holds now: the first page only, its cursor and every gate state.
    Json snapshot() const;

protected:
    void onDispose() override;

private:
    using GroupAction = std::function<QCoro::Task<void>()>;

    // Static: asked after an await, when the holder may be gone and no member of it may be called.
    static bool live(const AliveGuard& alive, const StageActivityNotifier* self);
    [[nodiscard]] QCoro::Task<void> paintSnapshot();
    [[nodiscard]] QCoro::Task<void> loadFirstPage();
    [[nodiscard]] QCoro::Task<void> loadGates(QString groupKey, QString teamId);
    [[nodiscard]] QCoro::Task<void> decideGroup(QString state, GroupAction action, QString teamId);
    void writeSnapshot();
    void rereadFailed(const QString& key);
    bool failedReadShown(const QString& key) const;
    void noteRead(const QString& key, const std::exception_ptr& failure);

    StagesService* _service;
    std::optional<QString> _owner;
    QString _taskId;
    bool _cachePainted = false;
    int _firstPageLength = 0;
    std::optional<QString> _firstPageCursor;
    QString _teamId; // the last load's, for a gates read again
    std::unique_ptr<FailedReadRetry> _retry; // keyed "history" or "gates:<group>"
    AliveToken _alive;
};

// One holder per task id while some view watches it; a new signed-in user builds a fresh one.
extern const FamilyProvider<StageActivityNotifier, QString> stageActivityProvider;

} // namespace tolvik
