#include "providers/goals/goals_notifier.h"

#include "providers/state/window_owners.h"
#include "services/backend/backend_api_exception.h"
#include "services/auth_http/api_error_message.h"
#include "services/goals/goals_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/tasks/task_events_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(goalsNotifierLog, "tolvik.goals.state")

const QString& goalsTryAgain()
{
    static const QString text = QStringLiteral("please try again.");
    return text;
}

// The reason a goal sentence gives. The client's own "Request failed (N)" names no reason, so it
// falls back like an answer without a message.
QString goalsReason(const std::exception_ptr& error, const QString& fallback)
{
    if (const auto* refused = failureAs<BackendApiException>(error)) {
        if (refused->status() && refused->message() == QStringLiteral("Request failed (%1)").arg(*refused->status()))
            return fallback;
        if (refused->message().isEmpty())
            return fallback;
    }
    return apiErrorMessage(error, fallback);
}

QString goalsNewUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString goalsQuoted(const QString& title)
{
    return QLatin1Char('"') + title + QLatin1Char('"');
}

Goal goalsWithTitle(const Goal& goal, const QString& title)
{
    Goal out = goal;
    out.task.edit().title = title;
    return out;
}

// The freshly read goal keeps what list rows carry and a detail read does not.
Goal goalsSyncedCopy(const Goal& held, const Goal& fresh)
{
    Goal out = fresh;
    out.blockedCount = held.blockedCount;
    if (held.topBlocker)
        out.topBlocker = held.topBlocker;
    return out;
}

bool goalsSectionsHold(const GoalDetail& detail, const QString& goalId)
{
    for (const QList<Goal>* section : {&detail.strategies, &detail.milestones, &detail.feeders, &detail.projects}) {
        for (const Goal& goal : *section) {
            if (goal.id() == goalId)
                return true;
        }
    }
    return false;
}

int goalsChildIndex(const QList<GoalChild>& children, const QString& taskId)
{
    for (int i = 0; i < children.size(); ++i) {
        if (children[i].task->id == taskId)
            return i;
    }
    return -1;
}

QCoro::Task<void> goalsNothing()
{
    co_return;
}

// The refusal sentence: prefix, the title in quotes ("Untitled goal" without one), ": " and the reason.
QString goalsRefusal(const QString& prefix, const std::optional<Goal>& goal, const std::exception_ptr& error)
{
    const QString title = goal && !goal->task->title.isEmpty() ? goal->task->title : QStringLiteral("Untitled goal");
    return prefix + QLatin1Char(' ') + goalsQuoted(title) + QStringLiteral(": ") + goalsReason(error, goalsTryAgain());
}

QString goalsRereadListKey(const QString& listKey)
{
    return QStringLiteral("query:") + listKey;
}

QString goalsRereadGoalKey(const QString& goalId)
{
    return QStringLiteral("goal:") + goalId;
}

} // namespace

GoalRefused::GoalRefused(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}

GoalsNotifier::GoalsNotifier(GoalsNotifierDeps deps)
    : KeyedStateNotifier(GoalsState{})
    , _service(*deps.service)
    , _userId(std::move(deps.userId))
    , _renamer(std::move(deps.renamer))
    , _childLinker(std::move(deps.childLinker))
    , _scheduler(*deps.scheduler)
    , _clock(*deps.clock)
    , _readRetry(
          *deps.scheduler, [this](const QString& key) { rereadFailed(key); },
          [this](const QString& key) { return failedReadShown(key); })
{
    QPointer<GoalsNotifier> self(this);
    if (deps.taskEvents) {
        _stopTaskEvents = deps.taskEvents([self](const TaskChangedEvent& event) {
            if (self && !self->isDisposed())
                self->queueTaskEvent(event);
        });
    }
    if (deps.onReconnect) {
        _removeReconnectHook = deps.onReconnect([self] {
            if (self && !self->isDisposed())
                self->rereadAll();
        });
    }
    if (_userId)
        spawn(_service.dropRetiredCaches(*_userId), "dropping retired goals snapshots");
}

GoalsNotifier::~GoalsNotifier()
{
    stopFollowing();
}

void GoalsNotifier::onDispose()
{
    stopFollowing();
    KeyedStateNotifier::onDispose();
}

void GoalsNotifier::stopFollowing()
{
    _alive.invalidate();
    _readRetry.stop();
    _eventTimer.cancel();
    _pendingEvents.clear();
    if (auto stop = std::exchange(_stopTaskEvents, nullptr))
        stop();
    if (auto remove = std::exchange(_removeReconnectHook, nullptr))
        remove();
}

// ---- state helpers ----

bool GoalsNotifier::inScope(const QString& listKey) const
{
    return !isDisposed() && state().lists.contains(listKey);
}

void GoalsNotifier::setGoalsState(GoalsState next, const KeyChanges& changes)
{
    if (isDisposed())
        return;
    setState(std::move(next), changes);
}

void GoalsNotifier::touchList(const QString& key, const GoalListQuery& query)
{
    const GoalsState& now = state();
    GoalsState next = now;
    KeyChanges changes;
    QStringList order{key};
    for (const QString& held : now.listOrder) {
        if (held != key && order.size() < GoalsState::kMaxLists)
            order.append(held);
    }
    QHash<QString, GoalList> lists;
    QSet<QString> periods;
    for (const QString& held : order) {
        const auto it = now.lists.constFind(held);
        GoalList list = it != now.lists.constEnd() ? *it : GoalList{query};
        if (it == now.lists.constEnd())
            changes.note(held, GoalsChange::list);
        periods.insert(list.query.periodKey());
        lists.insert(held, std::move(list));
    }
    for (const QString& held : now.listOrder) {
        if (!lists.contains(held)) {
            changes.note(held, GoalsChange::list);
            _rawPages.remove(held);
        }
    }
    for (auto it = next.groupCounts.begin(); it != next.groupCounts.end();) {
        if (periods.contains(it.key())) {
            ++it;
        } else {
            changes.note(it.key(), GoalsChange::counts);
            it = next.groupCounts.erase(it);
        }
    }
    next.listOrder = std::move(order);
    next.lists = std::move(lists);
    changes.note(QString(), GoalsChange::listOrder);
    setGoalsState(std::move(next), changes);
}

void GoalsNotifier::patchList(const QString& key, const std::function<GoalList(const GoalList&)>& change)
{
    if (isDisposed())
        return;
    const auto it = state().lists.constFind(key);
    if (it == state().lists.constEnd())
        return;
    GoalsState next = state();
    next.lists.insert(key, change(*it));
    KeyChanges changes;
    changes.note(key, GoalsChange::list);
    setGoalsState(std::move(next), changes);
}

void GoalsNotifier::putCounts(const GoalListQuery& query, const std::optional<QHash<QString, qint64>>& counts,
                              bool onlyIfMissing)
{
    if (!counts || isDisposed())
        return;
    const QString period = query.periodKey();
    if (onlyIfMissing && state().groupCounts.contains(period))
        return;
    GoalsState next = state();
    next.groupCounts.insert(period, *counts);
    KeyChanges changes;
    changes.note(period, GoalsChange::counts);
    setGoalsState(std::move(next), changes);
}

Goal GoalsNotifier::withUnsavedTitle(const Goal& goal) const
{
    const auto it = _unsavedTitles.constFind(goal.id());
    if (it == _unsavedTitles.constEnd() || *it == goal.task->title)
        return goal;
    return goalsWithTitle(goal, *it);
}

std::optional<QString> GoalsNotifier::currentTitle(const QString& goalId) const
{
    const std::optional<Goal> held = state().heldGoal(goalId);
    return held ? std::optional<QString>(held->task->title) : std::nullopt;
}

void GoalsNotifier::putDetail(const QString& goalId, GoalDetail detail, KeyChanges& changes, GoalsState& next) const
{
    if (!next.details.contains(goalId))
        next.detailOrder.append(goalId);
    next.details.insert(goalId, std::move(detail));
    changes.note(goalId, GoalsChange::detail);
}

void GoalsNotifier::setDetailMark(const QString& goalId, bool loading)
{
    if (isDisposed() || state().detailLoading.contains(goalId) == loading)
        return;
    GoalsState next = state();
    if (loading)
        next.detailLoading.insert(goalId);
    else
        next.detailLoading.remove(goalId);
    KeyChanges changes;
    changes.note(goalId, GoalsChange::detailMarks);
    setGoalsState(std::move(next), changes);
}

// ---- lists ----

QCoro::Task<void> GoalsNotifier::loadList(GoalListQuery query)
{
    if (!_userId || isDisposed())
        co_return;
    const AliveGuard alive = _alive.guard();
    const QString userId = *_userId;
    const QString key = query.key();
    touchList(key, query);
    patchList(key, [](const GoalList& list) { return list.copyWith({.loading = true}); });

    const bool onDisk = GoalsService::cachesOnDisk(query);
    const QString cacheKey = onDisk ? GoalsService::queryCacheKey(userId, query) : QString();
    if (onDisk) {
        const GoalList* held = state().listByKey(key);
        if (!held || !held->loaded) {
            auto read = _service.readCache(cacheKey);
            const std::optional<Json> cached = co_await std::move(read);
            if (!alive)
                co_return;
            const GoalList* now = state().listByKey(key);
            if (cached && now && !now->loaded) {
                const GoalPage page = GoalPage::fromJson(*cached);
                QList<Goal> items;
                items.reserve(page.items.size());
                for (const Goal& goal : page.items)
                    items.append(withUnsavedTitle(goal));
                patchList(key, [&items](const GoalList& list) {
                    return list.copyWith({.items = std::move(items), .loaded = true});
                });
                putCounts(query, page.groupCounts, true);
            }
        }
    }

    std::optional<Json> raw;
    std::exception_ptr failure;
    try {
        auto read = _service.listRaw(query);
        raw = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (raw && inScope(key)) {
        const GoalPage page = GoalPage::fromJson(*raw);
        patchList(key, [&](const GoalList& list) {
            QList<Goal> items;
            for (const Goal& goal : list.items) {
                if (GoalsState::isDraftPlaceholder(goal.id()))
                    items.append(goal);
            }
            for (const Goal& goal : page.items)
                items.append(withUnsavedTitle(goal));
            GoalList::Changes changes{.items = std::move(items),
                                      .nextCursor = page.nextCursor,
                                      .clearNextCursor = !page.nextCursor,
                                      .loading = false,
                                      .truncated = page.truncated,
                                      .loaded = true,
                                      .clearError = true,
                                      .noAnswer = false};
            return list.copyWith(changes);
        });
        putCounts(query, page.groupCounts, false);
        _rawPages.insert(key, *raw);
        _readRetry.readSucceeded(goalsRereadListKey(key));
        if (onDisk)
            spawn(_service.writeCache(cacheKey, *raw), "keeping a goals list snapshot");
    } else if (failure && inScope(key)) {
        const QString sentence = QStringLiteral("Couldn't load goals: ") + goalsReason(failure, goalsTryAgain());
        const bool noAnswer = gaveNoAnswer(failure);
        patchList(key, [&sentence, noAnswer](const GoalList& list) {
            return list.copyWith({.loading = false, .error = sentence, .noAnswer = noAnswer});
        });
        _readRetry.readFailed(goalsRereadListKey(key), failure);
    }
    if (inScope(key) && state().listByKey(key)->loading)
        patchList(key, [](const GoalList& list) { return list.copyWith({.loading = false}); });
}

QCoro::Task<std::optional<QString>> GoalsNotifier::loadMoreList(QString listKey)
{
    if (isDisposed())
        co_return std::nullopt;
    const GoalList* held = state().listByKey(listKey);
    if (!held || !held->nextCursor || held->loadingMore)
        co_return std::nullopt;
    const GoalListQuery query = held->query;
    const QString cursor = *held->nextCursor;
    const AliveGuard alive = _alive.guard();
    patchList(listKey, [](const GoalList& list) { return list.copyWith({.loadingMore = true}); });

    std::optional<QString> sentence;
    try {
        auto read = _service.list(query, cursor);
        const GoalPage page = co_await std::move(read);
        if (!alive)
            co_return std::nullopt;
        patchList(listKey, [&](const GoalList& list) {
            QList<Goal> items = list.items;
            QSet<QString> shown;
            for (const Goal& goal : items)
                shown.insert(goal.id());
            for (const Goal& goal : page.items) {
                if (!shown.contains(goal.id())) {
                    shown.insert(goal.id());
                    items.append(withUnsavedTitle(goal));
                }
            }
            return list.copyWith({.items = std::move(items),
                                  .nextCursor = page.nextCursor,
                                  .clearNextCursor = !page.nextCursor,
                                  .loadingMore = false,
                                  .truncated = list.truncated || page.truncated});
        });
    } catch (...) {
        sentence = QStringLiteral("Couldn't load more goals: ") + goalsReason(std::current_exception(), goalsTryAgain());
    }
    if (alive)
        patchList(listKey, [](const GoalList& list) { return list.copyWith({.loadingMore = false}); });
    co_return sentence;
}

// ---- rereads ----

QCoro::Task<void> GoalsNotifier::reread(QString key, Run run)
{
    if (isDisposed())
        co_return;
    const auto running = _rereads.find(key);
    if (running != _rereads.end()) {
        *running = true;
        co_return;
    }
    _rereads.insert(key, false);
    ++_rereadRuns[key];
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        auto task = run();
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        const bool again = _rereads.take(key);
        if (again && !isDisposed())
            spawn(reread(key, run), "rereading goals");
    }
    if (failure)
        std::rethrow_exception(failure);
}

void GoalsNotifier::rereadQuery(const QString& listKey)
{
    const GoalList* held = state().listByKey(listKey);
    if (!held)
        return;
    GoalListQuery query = held->query;
    QPointer<GoalsNotifier> self(this);
    Run run = [self, query]() -> QCoro::Task<void> {
        return self ? self->loadList(query) : goalsNothing();
    };
    spawn(reread(goalsRereadListKey(listKey), std::move(run)), "rereading a goals list");
}

void GoalsNotifier::rereadFailed(const QString& retryKey)
{
    if (retryKey.startsWith(goalsRereadListKey(QString())))
        rereadQuery(retryKey.mid(goalsRereadListKey(QString()).size()));
    else if (retryKey.startsWith(goalsRereadGoalKey(QString())))
        rereadGoal(retryKey.mid(goalsRereadGoalKey(QString()).size()));
}

bool GoalsNotifier::failedReadShown(const QString& retryKey) const
{
    if (isDisposed() || listenerCount() == 0)
        return false;
    if (retryKey.startsWith(goalsRereadListKey(QString())))
        return inScope(retryKey.mid(goalsRereadListKey(QString()).size()));
    // A detail no longer failing (read since, or dropped) needs no read of its own.
    return state().detailErrors.contains(retryKey.mid(goalsRereadGoalKey(QString()).size()));
}

void GoalsNotifier::rereadGoal(const QString& goalId)
{
    QPointer<GoalsNotifier> self(this);
    Run run = [self, goalId]() -> QCoro::Task<void> {
        return self ? self->loadGoal(goalId) : goalsNothing();
    };
    spawn(reread(goalsRereadGoalKey(goalId), std::move(run)), "rereading a goal");
}

QCoro::Task<void> GoalsNotifier::withLimit(QStringList ids, std::function<QCoro::Task<void>(QString)> run)
{
    const AliveGuard alive = _alive.guard();
    auto next = std::make_shared<int>(0);
    auto worker = [](AliveGuard guard, std::shared_ptr<int> index, QStringList items,
                     std::function<QCoro::Task<void>(QString)> each) -> QCoro::Task<void> {
        while (guard && *index < items.size()) {
            const QString item = items[(*index)++];
            try {
                auto task = each(item);
                co_await std::move(task);
            } catch (...) {
                logCaughtFailure(goalsNotifierLog(), "rereading a goal after a reconnect");
            }
        }
    };
    std::vector<QCoro::Task<void>> workers;
    const int count = std::min<int>(kRereadWorkers, int(ids.size()));
    for (int i = 0; i < count; ++i)
        workers.push_back(worker(alive, next, ids, run));
    for (QCoro::Task<void>& task : workers)
        co_await std::move(task);
}

void GoalsNotifier::rereadAll()
{
    if (isDisposed())
        return;
    // A copy: each reread touches its list, which gives the state a new order while this walks it.
    const QStringList keys = state().listOrder;
    for (const QString& key : keys)
        rereadQuery(key);
    QPointer<GoalsNotifier> self(this);
    auto readOne = [self](QString goalId) -> QCoro::Task<void> {
        if (!self)
            return goalsNothing();
        const QString key = goalsRereadGoalKey(goalId);
        return self->reread(key, [self, goalId]() -> QCoro::Task<void> {
            return self ? self->loadGoal(goalId) : goalsNothing();
        });
    };
    spawn(withLimit(state().detailOrder, std::move(readOne)), "rereading goal details");
}

void GoalsNotifier::rereadAround(const QString& goalId)
{
    if (isDisposed())
        return;
    const GoalsState& now = state();
    QStringList ids{goalId};
    for (const QString& id : now.detailOrder) {
        const GoalDetail* detail = now.detail(id);
        if (detail && id != goalId && goalsSectionsHold(*detail, goalId))
            ids.append(id);
    }
    QStringList lists;
    for (const QString& key : now.listOrder) {
        if (now.lists.value(key).contains(goalId))
            lists.append(key);
    }
    for (const QString& id : ids) {
        if (state().details.contains(id))
            rereadGoal(id);
    }
    for (const QString& key : lists)
        rereadQuery(key);
}

void GoalsNotifier::rereadGroupLists(const QString& goalId, const QStringList& groupIds)
{
    if (isDisposed())
        return;
    const QStringList wanted = groupIds.isEmpty() ? QStringList{QStringLiteral("company")} : groupIds;
    QStringList keys;
    for (const QString& key : state().listOrder) {
        const GoalList list = state().lists.value(key);
        if (list.contains(goalId) || (list.query.groupId && wanted.contains(*list.query.groupId)))
            keys.append(key);
    }
    for (const QString& key : keys)
        rereadQuery(key);
}

// ---- details ----

QCoro::Task<void> GoalsNotifier::loadGoal(QString goalId)
{
    if (!_userId || isDisposed() || GoalsState::isDraftPlaceholder(goalId))
        co_return;
    const AliveGuard alive = _alive.guard();
    const QString cacheKey = GoalsService::detailCacheKey(*_userId, goalId);
    setDetailMark(goalId, true);

    if (!state().details.contains(goalId)) {
        auto read = _service.readCache(cacheKey);
        const std::optional<Json> cached = co_await std::move(read);
        if (!alive)
            co_return;
        if (cached && !state().details.contains(goalId)) {
            GoalDetail detail = GoalDetail::fromJson(*cached);
            detail.goal = withUnsavedTitle(detail.goal);
            GoalsState next = state();
            KeyChanges changes;
            putDetail(goalId, std::move(detail), changes, next);
            setGoalsState(std::move(next), changes);
        }
    }

    std::optional<Json> raw;
    std::exception_ptr failure;
    try {
        auto read = _service.getGoalRaw(goalId);
        raw = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (raw) {
        GoalDetail parsed = GoalDetail::fromJson(*raw);
        const Goal fresh = withUnsavedTitle(parsed.goal);
        mapGoal(goalId, [&fresh](const Goal& held) { return goalsSyncedCopy(held, fresh); });
        parsed.goal = fresh;
        GoalsState next = state();
        KeyChanges changes;
        putDetail(goalId, std::move(parsed), changes, next);
        next.detailMissing.remove(goalId);
        next.detailErrors.remove(goalId);
        next.detailLoading.remove(goalId);
        changes.note(goalId, GoalsChange::detailMarks);
        setGoalsState(std::move(next), changes);
        _readRetry.readSucceeded(goalsRereadGoalKey(goalId));
        spawn(_service.writeCache(cacheKey, *raw), "keeping a goal snapshot");
        co_return;
    }
    // A failure that may pass reads the goal again while it is shown; a missing goal stays missing.
    _readRetry.readFailed(goalsRereadGoalKey(goalId), failure);
    GoalsState next = state();
    if (isGoneError(failure)) {
        next.detailMissing.insert(goalId);
        next.detailErrors.remove(goalId);
    } else {
        next.detailErrors.insert(goalId, QStringLiteral("Couldn't load the goal: ") + goalsReason(failure, goalsTryAgain()));
    }
    next.detailLoading.remove(goalId);
    KeyChanges changes;
    changes.note(goalId, GoalsChange::detailMarks);
    setGoalsState(std::move(next), changes);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::loadMoreChildren(QString goalId)
{
    if (isDisposed())
        co_return std::nullopt;
    const GoalDetail* held = state().detail(goalId);
    if (!held || !held->nextCursor || state().detailLoading.contains(goalId))
        co_return std::nullopt;
    const QString cursor = *held->nextCursor;
    const AliveGuard alive = _alive.guard();
    setDetailMark(goalId, true);
    std::optional<QString> sentence;
    try {
        auto read = _service.getGoalRaw(goalId, cursor);
        const Json raw = co_await std::move(read);
        if (!alive)
            co_return std::nullopt;
        const GoalDetail page = GoalDetail::fromJson(raw);
        if (const GoalDetail* now = state().detail(goalId)) {
            GoalDetail detail = *now;
            for (const GoalChild& child : page.children) {
                if (goalsChildIndex(detail.children, child.task->id) < 0)
                    detail.children.append(child);
            }
            detail.nextCursor = page.nextCursor;
            GoalsState next = state();
            KeyChanges changes;
            putDetail(goalId, std::move(detail), changes, next);
            setGoalsState(std::move(next), changes);
        }
    } catch (...) {
        sentence = goalsReason(std::current_exception(), QStringLiteral("Couldn't load more."));
    }
    if (alive)
        setDetailMark(goalId, false);
    co_return sentence;
}

void GoalsNotifier::applyChildStage(const QString& goalId, const QString& taskId, const QString& groupKey,
                                    const QString& stage, bool isTerminal)
{
    const GoalDetail* held = state().detail(goalId);
    if (!held)
        return;
    GoalDetail detail = *held;
    for (GoalChild& child : detail.children) {
        if (child.task->id == taskId)
            child = child.withStage(groupKey, stage, isTerminal);
    }
    GoalsState next = state();
    KeyChanges changes;
    putDetail(goalId, std::move(detail), changes, next);
    setGoalsState(std::move(next), changes);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::setChildLinked(QString goalId, Task task, bool linked,
                                                                  std::optional<QString> goalTitle)
{
    if (!_childLinker || isDisposed())
        co_return std::nullopt;
    const QString taskId = task->id;
    const GoalDetail* held = state().detail(goalId);
    const QList<GoalChild> before = held ? held->children : QList<GoalChild>{};
    const int index = goalsChildIndex(before, taskId);
    const std::optional<GoalChild> existing = index >= 0 ? std::optional<GoalChild>(before[index]) : std::nullopt;
    const GoalChild shown = existing ? *existing : GoalChild{task, GoalProgress{}, {}};

    const auto withChildren = [this, &goalId, &taskId](const std::function<void(QList<GoalChild>&)>& rule) {
        const GoalDetail* now = state().detail(goalId);
        if (!now)
            return;
        GoalDetail detail = *now;
        detail.children.removeIf([&taskId](const GoalChild& child) { return child.task->id == taskId; });
        rule(detail.children);
        GoalsState next = state();
        KeyChanges changes;
        putDetail(goalId, std::move(detail), changes, next);
        setGoalsState(std::move(next), changes);
    };
    withChildren([linked, &shown](QList<GoalChild>& children) {
        if (linked)
            children.append(shown);
    });

    TaskParentLink link;
    link.parentId = goalId;
    link.parentTitle = goalTitle ? goalTitle : currentTitle(goalId);
    link.parentPlanningRole = TaskPlanningRole::goal;
    const AliveGuard alive = _alive.guard();
    bool refused = false;
    try {
        auto move = _childLinker(taskId, goalId, link, linked);
        co_await std::move(move);
    } catch (...) {
        logCaughtFailure(goalsNotifierLog(), "linking a task under a goal", QtInfoMsg);
        refused = true;
    }
    if (!alive)
        co_return std::nullopt;
    if (!refused) {
        if (state().details.contains(goalId))
            spawn(loadGoal(goalId), "reading a goal after a link");
        co_return std::nullopt;
    }
    withChildren([&existing, index](QList<GoalChild>& children) {
        if (existing)
            children.insert(std::clamp(index, 0, int(children.size())), *existing);
    });
    if (!goalTitle) {
        const QString title = goalsQuoted(task->title.isEmpty() ? QStringLiteral("Untitled task") : task->title);
        co_return linked ? QStringLiteral("Couldn't add ") + title + QStringLiteral(" to this goal.")
                         : QStringLiteral("Couldn't remove ") + title + QStringLiteral(" from this goal.");
    }
    const QString title = goalsQuoted(goalTitle->isEmpty() ? QStringLiteral("Untitled goal") : *goalTitle);
    co_return linked ? QStringLiteral("Couldn't add this task to ") + title + QLatin1Char('.')
                     : QStringLiteral("Couldn't remove this task from ") + title + QLatin1Char('.');
}

void GoalsNotifier::mapGoal(const QString& goalId, const std::function<Goal(const Goal&)>& change)
{
    if (isDisposed())
        return;
    KeyChanges changes;
    GoalsState next = mapGoalInState(state(), goalId, change, changes);
    if (changes.isEmpty())
        return;
    setGoalsState(std::move(next), changes);
}

// ---- writes ----

QString GoalsNotifier::refusal(const QString& prefix, const QString& goalId, const std::exception_ptr& error,
                               const std::optional<Goal>& held) const
{
    return goalsRefusal(prefix, held ? held : state().heldGoal(goalId), error);
}

void GoalsNotifier::removeFromList(const QString& listKey, const QString& goalId)
{
    patchList(listKey, [&goalId](const GoalList& list) {
        QList<Goal> items = list.items;
        items.removeIf([&goalId](const Goal& goal) { return goal.id() == goalId; });
        return list.copyWith({.items = std::move(items)});
    });
}

QCoro::Task<Goal> GoalsNotifier::startDraft(GoalDraftInput input)
{
    if (isDisposed())
        throw GoalRefused(QStringLiteral("Couldn't start a new goal: ") + goalsTryAgain());
    const QString key = input.query.key();
    const QString placeholderId = QStringLiteral("draft-") + goalsNewUuid();
    const std::string now = formatWireTime(_clock.now()).toStdString();
    const auto textOrNull = [](const std::optional<QString>& text) {
        return text ? Json(text->toStdString()) : Json();
    };
    Json map = Json::object();
    map["id"] = placeholderId.toStdString();
    map["title"] = "";
    map["status"] = "todo";
    map["priority"] = "none";
    map["team_id"] = input.query.teamId.toStdString();
    map["user_id"] = _userId.value_or(QString()).toStdString();
    map["created_by"] = _userId.value_or(QString()).toStdString();
    map["planning_role"] = "goal";
    map["visibility"] = "private";
    map["horizon"] = goalWire(input.horizon).toStdString();
    map["start_date"] = textOrNull(input.startDate);
    map["due_date"] = textOrNull(input.dueDate);
    map["created_at"] = now;
    map["updated_at"] = now;
    map["draft"] = true;
    const Goal placeholder = Goal::fromJson(map);
    patchList(key, [&placeholder](const GoalList& list) {
        QList<Goal> items{placeholder};
        items.append(list.items);
        return list.copyWith({.items = std::move(items)});
    });

    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        GoalCreation creation;
        creation.title = QString();
        creation.idempotencyKey = goalsNewUuid();
        creation.teamId = input.query.teamId;
        creation.draft = true;
        creation.horizon = input.horizon;
        creation.startDate = input.startDate;
        creation.dueDate = input.dueDate;
        creation.groupIds = input.groupIds;
        auto create = _service.createGoalRaw(std::move(creation));
        const Json raw = co_await std::move(create);
        const Goal created = Goal::fromJson(raw);
        if (!alive)
            co_return created;
        GoalsState next = state();
        KeyChanges changes;
        for (auto it = next.lists.begin(); it != next.lists.end(); ++it) {
            const int at = int(std::find_if(it->items.cbegin(), it->items.cend(),
                                            [&placeholderId](const Goal& goal) { return goal.id() == placeholderId; })
                               - it->items.cbegin());
            if (at >= it->items.size())
                continue;
            if (it->contains(created.id()))
                it->items.removeAt(at);
            else
                it->items[at] = created;
            changes.note(it.key(), GoalsChange::list);
        }
        putDetail(created.id(), GoalDetail::empty(created), changes, next);
        // Its page opens next: the title takes the keyboard there.
        next.pendingTitleFocusId = created.id();
        changes.note(created.id(), GoalsChange::titleFocus);
        setGoalsState(std::move(next), changes);
        cacheWithDraft(key, input.query, raw);
        co_return created;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive)
        removeFromList(key, placeholderId);
    throw GoalRefused(QStringLiteral("Couldn't start a new goal: ") + goalsReason(failure, goalsTryAgain()));
}

void GoalsNotifier::cacheWithDraft(const QString& listKey, const GoalListQuery& query, const Json& created)
{
    const auto raw = _rawPages.constFind(listKey);
    if (!_userId || raw == _rawPages.constEnd() || !GoalsService::cachesOnDisk(query))
        return;
    Json page = *raw;
    Json items = Json::array();
    items.push_back(created);
    const Json createdId = created.is_object() && created.contains("id") ? created["id"] : Json();
    if (page.contains("items") && page["items"].is_array()) {
        for (const Json& item : page["items"]) {
            if (item.is_object() && item.contains("id") && item["id"] == createdId)
                continue;
            items.push_back(item);
        }
    }
    page["items"] = std::move(items);
    _rawPages.insert(listKey, page);
    spawn(_service.writeCache(GoalsService::queryCacheKey(*_userId, query), std::move(page)),
          "keeping a goals list snapshot with its new draft");
}

QCoro::Task<Goal> GoalsNotifier::createGoalNow(std::optional<QString> teamId)
{
    const AliveGuard alive = _alive.guard();
    auto create = _service.createGoal(goalsNewUuid(), std::move(teamId));
    const Goal goal = co_await std::move(create);
    if (alive && !isDisposed()) {
        GoalsState next = state();
        KeyChanges changes;
        putDetail(goal.id(), GoalDetail::empty(goal), changes, next);
        next.pendingTitleFocusId = goal.id();
        changes.note(goal.id(), GoalsChange::titleFocus);
        setGoalsState(std::move(next), changes);
    }
    co_return goal;
}

void GoalsNotifier::clearTitleFocus()
{
    if (isDisposed() || !state().pendingTitleFocusId)
        return;
    GoalsState next = state();
    KeyChanges changes;
    changes.note(*next.pendingTitleFocusId, GoalsChange::titleFocus);
    next.pendingTitleFocusId.reset();
    setGoalsState(std::move(next), changes);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::renameGoal(QString goalId, QString title)
{
    const std::optional<QString> current = currentTitle(goalId);
    if (!current || *current == title)
        co_return std::nullopt;
    mapGoal(goalId, [&title](const Goal& goal) { return goalsWithTitle(goal, title); });
    auto send = sendRename(goalId, title);
    co_return co_await std::move(send);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::sendRename(QString goalId, QString title)
{
    _unsavedTitles.insert(goalId, title);
    if (state().renameFailures.contains(goalId)) {
        GoalsState next = state();
        next.renameFailures.remove(goalId);
        KeyChanges changes;
        changes.note(goalId, GoalsChange::rename);
        setGoalsState(std::move(next), changes);
    }
    const AliveGuard alive = _alive.guard();
    std::optional<QString> result = QStringLiteral("Couldn't rename the goal.");
    if (_renamer) {
        auto rename = _renamer(goalId, title);
        result = co_await std::move(rename);
    }
    if (!alive)
        co_return result;
    if (_unsavedTitles.value(goalId) == title && _unsavedTitles.contains(goalId)) {
        if (!result) {
            _unsavedTitles.remove(goalId);
        } else if (!isDisposed()) {
            GoalsState next = state();
            next.renameFailures.insert(goalId, GoalRenameFailure{title, *result});
            KeyChanges changes;
            changes.note(goalId, GoalsChange::rename);
            setGoalsState(std::move(next), changes);
        }
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> GoalsNotifier::retryRename(QString goalId)
{
    const auto failure = state().renameFailures.constFind(goalId);
    if (failure == state().renameFailures.constEnd())
        co_return std::nullopt;
    auto send = sendRename(goalId, failure->title);
    co_return co_await std::move(send);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::optimistic(QString goalId, std::function<Goal(const Goal&)> change,
                                                              std::function<QCoro::Task<void>()> send, QString prefix)
{
    const std::optional<Goal> held = state().heldGoal(goalId);
    mapGoal(goalId, change);
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    try {
        auto task = send();
        co_await std::move(task);
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return goalsRefusal(prefix, held, failure);
    if (held) {
        const Goal before = *held;
        mapGoal(goalId, [&before](const Goal&) { return before; });
    }
    co_return refusal(prefix, goalId, failure, held);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::updateGoal(QString goalId, GoalUpdate update,
                                                              std::function<Goal(const Goal&)> change)
{
    const AliveGuard alive = _alive.guard();
    GoalsService* service = &_service;
    const std::optional<QStringList> groupIds = update.groupIds;
    auto send = [service, goalId, update]() { return service->updateGoal(goalId, update); };
    auto write = optimistic(goalId, std::move(change), std::move(send), QStringLiteral("Couldn't save"));
    const std::optional<QString> result = co_await std::move(write);
    if (!result && groupIds && alive && !isDisposed())
        rereadGroupLists(goalId, *groupIds);
    co_return result;
}

QCoro::Task<std::optional<QString>> GoalsNotifier::recordMetric(QString goalId, double value)
{
    const QString at = formatWireTime(_clock.now());
    auto change = [at, value](const Goal& goal) {
        if (!goal.planning.metric)
            return goal;
        Goal out = goal;
        out.planning.metric = goal.planning.metric->withReading(at, value);
        return out;
    };
    GoalsService* service = &_service;
    auto send = [service, goalId, value]() { return service->recordMetric(goalId, value); };
    auto write = optimistic(goalId, std::move(change), std::move(send), QStringLiteral("Couldn't record the number for"));
    co_return co_await std::move(write);
}

QCoro::Task<PublishedGoal> GoalsNotifier::publishGoal(QString goalId)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<Goal> before = isDisposed() ? std::nullopt : state().heldGoal(goalId);
    std::exception_ptr failure;
    try {
        auto publish = _service.publishGoal(goalId);
        PublishedGoal published = co_await std::move(publish);
        if (!alive || isDisposed())
            co_return published;
        const Goal fresh = published.goal;
        mapGoal(goalId, [&fresh](const Goal& held) {
            Goal out = held;
            out.task = fresh.task;
            out.draft = fresh.draft;
            if (!fresh.stages.isEmpty())
                out.stages = fresh.stages;
            return out;
        });
        rereadAround(goalId);
        co_return published;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || isDisposed())
        throw GoalRefused(goalsRefusal(QStringLiteral("Couldn't publish"), before, failure));
    throw GoalRefused(refusal(QStringLiteral("Couldn't publish"), goalId, failure));
}

QCoro::Task<std::optional<QString>> GoalsNotifier::decided(QString goalId, std::function<QCoro::Task<void>()> send,
                                                           QString prefix)
{
    const AliveGuard alive = _alive.guard();
    const std::optional<Goal> before = state().heldGoal(goalId);
    std::exception_ptr failure;
    try {
        auto task = send();
        co_await std::move(task);
        if (alive)
            rereadAround(goalId);
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return goalsRefusal(prefix, before, failure);
    co_return refusal(prefix, goalId, failure);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::reviewGoal(QString goalId, GoalReviewDecision decision,
                                                              QString reason)
{
    GoalsService* service = &_service;
    auto send = [service, goalId, decision, reason]() { return service->reviewGoal(goalId, decision, reason); };
    auto write = decided(goalId, std::move(send), QStringLiteral("Couldn't send your review of"));
    co_return co_await std::move(write);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::decideStrategy(QString strategyId, StrategyDecisionKind kind,
                                                                  QString reason)
{
    GoalsService* service = &_service;
    auto send = [service, strategyId, kind, reason]() { return service->decideStrategy(strategyId, kind, reason); };
    auto write = decided(strategyId, std::move(send), QStringLiteral("Couldn't record the decision on"));
    co_return co_await std::move(write);
}

QCoro::Task<std::optional<QString>> GoalsNotifier::recordStrategyResult(QString strategyId, QString evidence,
                                                                        StrategyInterpretation interpretation,
                                                                        QString result)
{
    GoalsService* service = &_service;
    auto send = [service, strategyId, evidence, interpretation, result]() {
        return service->recordStrategyResult(strategyId, evidence, interpretation, result);
    };
    auto write = decided(strategyId, std::move(send), QStringLiteral("Couldn't record the result for"));
    co_return co_await std::move(write);
}

QCoro::Task<StrategyHistoryPage> GoalsNotifier::strategyHistory(QString strategyId, std::optional<QString> cursor)
{
    return _service.strategyHistory(std::move(strategyId), std::move(cursor));
}

// ---- task events ----

void GoalsNotifier::queueTaskEvent(const TaskChangedEvent& event)
{
    if (isDisposed())
        return;
    _pendingEvents.append(event);
    if (_eventTimer.isActive())
        return;
    QPointer<GoalsNotifier> self(this);
    _eventTimer = _scheduler.singleShot(kEventBatchMs, [self] {
        if (self)
            self->applyTaskEvents();
    });
}

void GoalsNotifier::applyTaskEvents()
{
    _eventTimer = TimerHandle();
    const QList<TaskChangedEvent> batch = std::exchange(_pendingEvents, {});
    if (isDisposed())
        return;
    const GoalEventPlan plan = planGoalEvents(batch, state(), _userId);
    for (const QString& id : plan.goalIds)
        rereadGoal(id);
    for (const QString& key : plan.listKeys)
        rereadQuery(key);
}

// ---- providers ----

const Provider<AccountServiceNotifier<GoalsService>> goalsServiceProvider{
    "goalsServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<GoalsService>(
            container, [](AccountSession& session) -> GoalsService& { return GoalsService::of(session); },
            [] { return std::make_unique<GoalsService>(BackendJsonClient::signedOut(), GoalsService::ViewerIdReader()); });
    }};

const Provider<GoalsNotifier> goalsProvider{"goalsProvider", [](StateContainer& container) {
    // Over the window's account: another user's holder starts empty and the last one is disposed.
    AccountSession* session = sessionOf(container);
    AccountSession* owner = sessionOrNoAccount(container);
    ProcessContext& process = owner->process();
    GoalsNotifierDeps deps;
    deps.service = container.read(goalsServiceProvider).state();
    deps.scheduler = &process.scheduler;
    deps.clock = &process.clock;
    deps.renamer = goalRenamerFor(container);
    deps.childLinker = goalChildLinkerFor(container);
    if (session) {
        deps.userId = session->userId();
        TaskEventsService* events = &TaskEventsService::of(*session);
        const QString userId = session->userId();
        deps.taskEvents = [events, userId](std::function<void(const TaskChangedEvent&)> sink) -> std::function<void()> {
            QPointer<TaskEventsService> guard(events);
            const TaskEventsService::Remover release = events->start(userId);
            const QMetaObject::Connection connection =
                QObject::connect(events, &TaskEventsService::taskChanged, events, std::move(sink));
            return [guard, release, connection] {
                QObject::disconnect(connection);
                if (guard && release)
                    release();
            };
        };
        ChatGateway* gateway = &session->gateway();
        deps.onReconnect = [gateway](std::function<void()> hook) { return gateway->onReconnect(std::move(hook)); };
    }
    return std::make_unique<GoalsNotifier>(std::move(deps));
}};

QString GoalsNotifier::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

} // namespace tolvik
