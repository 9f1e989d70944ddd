#include "providers/stages/stage_activity_state.h"

#include "providers/stages/stages_state.h"
#include "providers/state/computed.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/auth_http/api_error_message.h"
#include "services/stages/stages_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

const QString kReleaseGroup = QStringLiteral("release");
const QString kHoldGate = QStringLiteral("hold");
const QString kStageActivityHistoryKey = QStringLiteral("history");
const QString kStageActivityGatesPrefix = QStringLiteral("gates:");

Json stageActivityEvidence(GateDecisionSource from)
{
    return Json{{"decided_from", from == GateDecisionSource::chatRow ? "chat_row" : "task_page"}};
}

} // namespace

QString gateDecisionKey(const QString& groupKey, const QString& gateKey)
{
    return groupKey + QLatin1Char(':') + gateKey;
}

std::optional<GateState> StageActivityState::gatesOf(const QString& groupKey) const
{
    const auto found = gates.constFind(groupKey);
    if (found == gates.cend())
        return std::nullopt;
    return *found;
}

StageActivityNotifier::StageActivityNotifier(StagesService& service, std::optional<QString> owner, QString taskId,
                                             Scheduler* retries)
    : StateNotifier(StageActivityState{}), _service(&service), _owner(std::move(owner)), _taskId(std::move(taskId))
{
    if (retries) {
        _retry = std::make_unique<FailedReadRetry>(
            *retries, [this](const QString& key) { rereadFailed(key); },
            [this](const QString& key) { return failedReadShown(key); });
    }
}

StageActivityNotifier::~StageActivityNotifier()
{
    _alive.invalidate();
}

void StageActivityNotifier::onDispose()
{
    _alive.invalidate();
    if (_retry)
        _retry->stop();
}

void StageActivityNotifier::rereadFailed(const QString& key)
{
    if (key == kStageActivityHistoryKey)
        spawn(loadFirstPage(), "stages.activity.history.retry");
    else if (key.startsWith(kStageActivityGatesPrefix))
        spawn(loadGates(key.mid(kStageActivityGatesPrefix.size()), _teamId), "stages.activity.gates.retry");
}

bool StageActivityNotifier::failedReadShown(const QString& key) const
{
    if (isDisposed() || listenerCount() == 0)
        return false;
    if (key == kStageActivityHistoryKey)
        return state().historyError.has_value();
    return state().gateErrors.contains(key.mid(kStageActivityGatesPrefix.size()));
}

void StageActivityNotifier::noteRead(const QString& key, const std::exception_ptr& failure)
{
    if (!_retry)
        return;
    if (failure)
        _retry->readFailed(key, failure);
    else
        _retry->readSucceeded(key);
}

bool StageActivityNotifier::live(const AliveGuard& alive, const StageActivityNotifier* self)
{
    return alive && !self->isDisposed();
}

QCoro::Task<void> StageActivityNotifier::load(QStringList groupKeys, QString teamId)
{
    if (!_owner || isDisposed())
        co_return;
    const AliveGuard alive = _alive.guard();
    _teamId = teamId;
    if (!_cachePainted) {
        _cachePainted = true;
        QCoro::Task<void> painting = paintSnapshot();
        co_await std::move(painting);
        if (!live(alive, this))
            co_return;
    }
    // Every fetch starts before any is awaited; each ends its own failure in the state.
    std::vector<QCoro::Task<void>> fetches;
    fetches.reserve(size_t(groupKeys.size()) + 1);
    fetches.push_back(loadFirstPage());
    for (const QString& key : groupKeys)
        fetches.push_back(loadGates(key, teamId));
    for (QCoro::Task<void>& fetch : fetches)
        co_await std::move(fetch);
    if (live(alive, this))
        writeSnapshot();
}

QCoro::Task<void> StageActivityNotifier::paintSnapshot()
{
    const AliveGuard alive = _alive.guard();
    QCoro::Task<std::optional<Json>> reading = _service->readStageActivityCache(*_owner, _taskId);
    const std::optional<Json> stored = co_await std::move(reading);
    if (!stored || !live(alive, this) || state().historyLoaded)
        co_return;
    StageActivitySnapshot read = stageActivitySnapshotFromCache(*stored);
    QList<StageHistoryItem> history = std::move(read.history);
    QMap<QString, GateState> gates;
    for (auto& [key, gate] : read.gates)
        gates.insert(key, std::move(gate));
    _firstPageCursor = std::move(read.nextCursor);
    _firstPageLength = int(history.size());
    StageActivityState next = state();
    next.history = std::move(history);
    next.nextCursor = _firstPageCursor;
    next.historyLoaded = true;
    next.gates = std::move(gates);
    setState(std::move(next));
}

QCoro::Task<void> StageActivityNotifier::loadFirstPage()
{
    const AliveGuard alive = _alive.guard();
    try {
        QCoro::Task<StageHistoryPage> reading = _service->history(_taskId);
        StageHistoryPage page = co_await std::move(reading);
        if (!live(alive, this))
            co_return;
        _firstPageLength = int(page.items.size());
        _firstPageCursor = page.nextCursor;
        StageActivityState next = state();
        next.history = std::move(page.items);
        next.nextCursor = std::move(page.nextCursor);
        next.historyLoaded = true;
        next.historyError.reset();
        setState(std::move(next));
        noteRead(kStageActivityHistoryKey, nullptr);
    } catch (...) {
        const QString message =
            apiErrorMessage(std::current_exception(), QStringLiteral("Couldn't load the stage history."));
        if (live(alive, this)) {
            StageActivityState next = state();
            next.historyLoaded = true;
            next.historyError = message;
            setState(std::move(next));
            noteRead(kStageActivityHistoryKey, std::current_exception());
        }
    }
}

QCoro::Task<void> StageActivityNotifier::loadGates(QString groupKey, QString teamId)
{
    const AliveGuard alive = _alive.guard();
    try {
        QCoro::Task<GateState> reading = _service->gateState(groupKey, _taskId, teamId);
        GateState gates = co_await std::move(reading);
        if (!live(alive, this))
            co_return;
        StageActivityState next = state();
        next.gates.insert(groupKey, std::move(gates));
        next.gateErrors.remove(groupKey);
        setState(std::move(next));
        noteRead(kStageActivityGatesPrefix + groupKey, nullptr);
    } catch (...) {
        const QString message = apiErrorMessage(std::current_exception(), QStringLiteral("Couldn't load the gates."));
        if (live(alive, this)) {
            StageActivityState next = state();
            next.gateErrors.insert(groupKey, message);
            setState(std::move(next));
            noteRead(kStageActivityGatesPrefix + groupKey, std::current_exception());
        }
    }
}

QCoro::Task<void> StageActivityNotifier::loadMore()
{
    if (isDisposed() || !state().nextCursor || state().loadingMore)
        co_return;
    const AliveGuard alive = _alive.guard();
    const QString cursor = *state().nextCursor;
    update([](StageActivityState s) {
        s.loadingMore = true;
        return s;
    });
    try {
        QCoro::Task<StageHistoryPage> reading = _service->history(_taskId, cursor);
        StageHistoryPage page = co_await std::move(reading);
        if (!live(alive, this))
            co_return;
        StageActivityState next = state();
        next.history.append(page.items);
        next.nextCursor = std::move(page.nextCursor);
        next.historyError.reset();
        next.loadingMore = false;
        setState(std::move(next));
    } catch (...) {
        const QString message =
            apiErrorMessage(std::current_exception(), QStringLiteral("Couldn't load more history."));
        if (live(alive, this)) {
            StageActivityState next = state();
            next.historyError = message;
            next.loadingMore = false;
            setState(std::move(next));
        }
    }
}

QCoro::Task<void> StageActivityNotifier::decide(QString gateKey, QString groupKey, bool veto, QString teamId)
{
    const QString key = gateDecisionKey(groupKey, gateKey);
    if (isDisposed() || state().pendingDecisions.contains(key))
        co_return;
    const AliveGuard alive = _alive.guard();
    const QString asked = veto ? QStringLiteral("vetoed") : QStringLiteral("waived");
    {
        StageActivityState next = state();
        next.pendingDecisions.insert(key, asked);
        next.decisionFailures.remove(key);
        setState(std::move(next));
    }
    std::optional<QString> failure;
    try {
        QCoro::Task<void> sending = _service->decideGate(stageActivityEvidence(GateDecisionSource::taskPage), gateKey,
                                                         groupKey, asked, _taskId, teamId);
        co_await std::move(sending);
    } catch (...) {
        failure = apiErrorMessage(std::current_exception(), QStringLiteral("Couldn't change the gate."));
    }
    if (!live(alive, this))
        co_return;
    if (!failure) {
        QCoro::Task<void> reloading = loadGates(groupKey, teamId);
        co_await std::move(reloading);
        if (!live(alive, this))
            co_return;
        if (_owner)
            writeSnapshot();
    }
    StageActivityState next = state();
    if (failure)
        next.decisionFailures.insert(key, *failure);
    next.pendingDecisions.remove(key);
    setState(std::move(next));
}

QCoro::Task<void> StageActivityNotifier::decideGroup(QString asked, GroupAction action, QString teamId)
{
    const QString key = releaseGroupDecisionKey();
    if (isDisposed() || state().pendingDecisions.contains(key))
        co_return;
    const AliveGuard alive = _alive.guard();
    {
        StageActivityState next = state();
        next.pendingDecisions.insert(key, asked);
        next.decisionFailures.remove(key);
        setState(std::move(next));
    }
    try {
        QCoro::Task<void> acting = action();
        co_await std::move(acting);
    } catch (...) {
        const QString message = apiErrorMessage(std::current_exception(), QStringLiteral("Couldn't change the hold."));
        if (live(alive, this)) {
            StageActivityState next = state();
            next.decisionFailures.insert(key, message);
            setState(std::move(next));
        }
    }
    if (!live(alive, this))
        co_return;
    // After a failure too: the panel shows what the server holds.
    QCoro::Task<void> reloading = loadGates(kReleaseGroup, teamId);
    co_await std::move(reloading);
    if (!live(alive, this))
        co_return;
    if (_owner)
        writeSnapshot();
    update([&key](StageActivityState s) {
        s.pendingDecisions.remove(key);
        return s;
    });
}

QCoro::Task<void> StageActivityNotifier::approveGroup(QString teamId, GateDecisionSource from)
{
    QStringList candidates;
    if (const std::optional<GateState> release = state().gatesOf(kReleaseGroup)) {
        for (const GateView& gate : release->gates)
            if (gate.state == QLatin1String("pending"))
                candidates.append(gate.key);
    }
    if (candidates.isEmpty())
        co_return;
    StagesService* service = _service;
    const QString taskId = _taskId;
    GroupAction action = [service, taskId, teamId, candidates, from]() -> QCoro::Task<void> {
        // One after the other; the first refusal leaves the rest undecided.
        for (const QString& gate : candidates) {
            QCoro::Task<void> sending = service->decideGate(stageActivityEvidence(from), gate, kReleaseGroup,
                                                            QStringLiteral("waived"), taskId, teamId);
            co_await std::move(sending);
        }
    };
    QCoro::Task<void> deciding = decideGroup(QStringLiteral("waived"), std::move(action), teamId);
    co_await std::move(deciding);
}

QCoro::Task<void> StageActivityNotifier::holdGroup(QString teamId, GateDecisionSource from)
{
    StagesService* service = _service;
    const QString taskId = _taskId;
    GroupAction action = [service, taskId, teamId, from]() -> QCoro::Task<void> {
        const Json gates = Json::array({Json{{"key", "hold"}, {"kind", "action"}}});
        QCoro::Task<void> installing = service->installGates(gates, taskId, teamId);
        co_await std::move(installing);
        QCoro::Task<void> sending = service->decideGate(stageActivityEvidence(from), kHoldGate, kReleaseGroup,
                                                        QStringLiteral("vetoed"), taskId, teamId);
        co_await std::move(sending);
    };
    QCoro::Task<void> deciding = decideGroup(QStringLiteral("vetoed"), std::move(action), teamId);
    co_await std::move(deciding);
}

QCoro::Task<void> StageActivityNotifier::releaseGroup(QString teamId, GateDecisionSource from)
{
    bool held = false;
    if (const std::optional<GateState> release = state().gatesOf(kReleaseGroup)) {
        for (const GateView& gate : release->gates)
            held = held || (gate.key == kHoldGate && gate.isVetoed());
    }
    if (!held)
        co_return;
    StagesService* service = _service;
    const QString taskId = _taskId;
    GroupAction action = [service, taskId, teamId, from]() -> QCoro::Task<void> {
        QCoro::Task<void> sending = service->decideGate(stageActivityEvidence(from), kHoldGate, kReleaseGroup,
                                                        QStringLiteral("waived"), taskId, teamId);
        co_await std::move(sending);
    };
    QCoro::Task<void> deciding = decideGroup(QStringLiteral("waived"), std::move(action), teamId);
    co_await std::move(deciding);
}

Json StageActivityNotifier::snapshot() const
{
    Json history = Json::array();
    const StageActivityState& s = state();
    for (qsizetype i = 0; i < s.history.size() && i < _firstPageLength; ++i)
        history.push_back(s.history[i].toJson());
    Json gates = Json::object();
    for (auto entry = s.gates.cbegin(); entry != s.gates.cend(); ++entry)
        gates[entry.key().toStdString()] = entry.value().toJson();
    return Json{{"history", std::move(history)},
                {"next_cursor", _firstPageCursor ? Json(_firstPageCursor->toStdString()) : Json()},
                {"gates", std::move(gates)}};
}

void StageActivityNotifier::writeSnapshot()
{
    if (!_owner || isDisposed())
        return;
    spawn(_service->writeStageActivityCache(*_owner, _taskId, snapshot()), "write the stage activity snapshot");
}

const FamilyProvider<StageActivityNotifier, QString> stageActivityProvider{
    "stageActivityProvider",
    [](StateContainer& c, const QString& taskId) {
        StagesService* service = c.read(stagesServiceProvider).state();
        std::optional<QString> owner = c.read(stagesOwnerIdProvider).state();
        return std::make_unique<StageActivityNotifier>(*service, std::move(owner), taskId, windowProcessScheduler(c));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
