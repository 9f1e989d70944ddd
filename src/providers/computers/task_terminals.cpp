#include "providers/computers/task_terminals.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/backend/backend_api_exception.h"
#include "services/computers/terminal_sessions_api.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

namespace {

const QLoggingCategory& taskTerminalsLog()
{
    return logCategory("computers.task_terminals");
}

QString taskTerminalsMessageOr(const std::exception_ptr& error, const char* fallback)
{
    if (const auto* backend = failureAs<BackendApiException>(error))
        return backend->message();
    return QString::fromUtf8(fallback);
}

std::optional<QString> taskTerminalsText(const Json& data, const char* key)
{
    return JsonRead::text(data, key);
}

QCoro::Task<void> taskTerminalsCatchUpOf(QPointer<TaskTerminalsNotifier> self,
                                         std::function<QCoro::Task<void>(TaskTerminalsNotifier&)> step)
{
    if (self && !self->isDisposed())
        co_await step(*self);
}

} // namespace

std::optional<QString> TaskTerminalsState::labelOf(const QString& executionId) const
{
    for (const QString& taskId : taskOrder) {
        for (const TerminalRun& run : runsByTask.value(taskId)) {
            for (const TerminalExecution& execution : run.executions) {
                if (execution.id == executionId)
                    return run.label();
            }
        }
    }
    return std::nullopt;
}

std::optional<TerminalWorkspace> TaskTerminalsState::workspaceOf(const QString& executionId) const
{
    for (const QString& taskId : taskOrder) {
        for (const TerminalRun& run : runsByTask.value(taskId)) {
            for (const TerminalExecution& execution : run.executions) {
                if (execution.id == executionId)
                    return execution.workspace;
            }
        }
    }
    return std::nullopt;
}

QString TaskTerminalsState::workspaceRevision(const QString& executionId) const
{
    const std::optional<TerminalWorkspace> workspace = workspaceOf(executionId);
    return workspace ? workspace->revision() : QString();
}

QList<QPair<QString, QString>> TaskTerminalsState::siblingSessions(const QString& executionId) const
{
    const auto holds = [&executionId](const TerminalRun& run) {
        return std::any_of(run.executions.begin(), run.executions.end(),
                           [&executionId](const TerminalExecution& execution) { return execution.id == executionId; });
    };
    for (const QString& taskId : taskOrder) {
        const QList<TerminalRun> runs = runsByTask.value(taskId);
        if (std::none_of(runs.begin(), runs.end(), holds))
            continue;
        QList<QPair<QString, QString>> siblings;
        for (const TerminalRun& run : runs) {
            const std::optional<TerminalExecution> latest = run.latest();
            if (!latest || latest->finished() || holds(run))
                continue;
            siblings.append({latest->id, run.label()});
        }
        return siblings;
    }
    return {};
}

TaskTerminalsNotifier::TaskTerminalsNotifier(TaskTerminalsDeps deps)
    : StateNotifier(TaskTerminalsState{})
    , _deps(std::move(deps))
{
    if (_deps.retries) {
        QPointer<TaskTerminalsNotifier> self(this);
        _retry = std::make_unique<FailedReadRetry>(
            *_deps.retries,
            [self](const QString& taskId) {
                if (self && !self->isDisposed())
                    spawn(self->read(taskId), "rereading a task's terminals");
            },
            [self](const QString& taskId) {
                return self && !self->isDisposed() && self->listenerCount() > 0 && self->_focused == taskId
                       && self->state().failures.contains(taskId);
            });
    }
}

TaskTerminalsNotifier::~TaskTerminalsNotifier()
{
    if (_catchUp)
        _catchUp->dispose();
}

void TaskTerminalsNotifier::onDispose()
{
    if (_retry)
        _retry->stop();
    if (_catchUp)
        _catchUp->dispose();
    // Whoever waits for a catch-up wakes and finds the holder gone.
    std::exchange(_progress, Completer<>()).complete();
}

QString TaskTerminalsNotifier::cacheKey(const QString& userId, const QString& taskId)
{
    return QStringLiteral("task-terminals:") + userId + QLatin1Char(':') + taskId;
}

std::optional<QString> TaskTerminalsNotifier::userNow() const
{
    return _deps.userId ? _deps.userId() : std::nullopt;
}

void TaskTerminalsNotifier::resetFor(const QString& userId)
{
    if (_retry) {
        for (auto it = state().failures.cbegin(); it != state().failures.cend(); ++it)
            _retry->forget(it.key());
    }
    TaskTerminalsState fresh;
    fresh.userId = userId;
    setState(std::move(fresh));
    _pendingTasks.clear();
    _requested.clear();
    _fetched.clear();
    _inFlight.clear();
}

std::optional<QList<TerminalRun>> TaskTerminalsNotifier::cached(const QString& userId, const QString& taskId) const
{
    if (!_deps.preferences)
        return std::nullopt;
    const std::optional<QString> text = _deps.preferences->getString(cacheKey(userId, taskId));
    if (!text)
        return std::nullopt;
    const std::optional<Json> list = parseJson(*text);
    if (!list || !list->is_array())
        return std::nullopt;
    QList<TerminalRun> runs;
    try {
        for (const Json& element : *list) {
            if (std::optional<TerminalRun> run = TerminalRun::fromJson(element))
                runs.append(std::move(*run));
        }
    } catch (...) {
        logCaughtFailure(taskTerminalsLog(), "decoding a task's cached terminals", QtInfoMsg);
        return std::nullopt;
    }
    return runs;
}

void TaskTerminalsNotifier::putAll(const QList<QPair<QString, QList<TerminalRun>>>& lists)
{
    if (lists.isEmpty())
        return;
    TaskTerminalsState next = state();
    for (const auto& [taskId, runs] : lists) {
        if (!next.runsByTask.contains(taskId))
            next.taskOrder.append(taskId);
        next.runsByTask.insert(taskId, runs);
    }
    setState(std::move(next));
}

void TaskTerminalsNotifier::persist(const QString& userId, const QStringList& taskIds)
{
    if (state().userId != userId || !_deps.preferences)
        return;
    Preferences& preferences = *_deps.preferences;
    for (const QString& taskId : taskIds) {
        const QString key = cacheKey(userId, taskId);
        const QList<TerminalRun> runs = state().forTask(taskId);
        if (runs.isEmpty()) {
            if (preferences.contains(key))
                preferences.remove(key);
            continue;
        }
        Json list = Json::array();
        for (const TerminalRun& run : runs)
            list.push_back(run.toJson());
        const QString text = toJsonString(list);
        if (preferences.getString(key) != text)
            preferences.setString(key, text);
    }
}

void TaskTerminalsNotifier::replaceRun(const QString& taskId, const TerminalRun& run)
{
    QList<TerminalRun> runs = state().forTask(taskId);
    const auto same = std::find_if(runs.begin(), runs.end(), [&run](const TerminalRun& held) { return held.id == run.id; });
    if (same != runs.end())
        *same = run;
    else
        runs.prepend(run);
    putAll({{taskId, runs}});
}

QCoro::Task<void> TaskTerminalsNotifier::load(QString taskId)
{
    const std::optional<QString> user = userNow();
    if (!user || isDisposed())
        co_return;
    if (state().userId != user)
        resetFor(*user);
    _focused = taskId;
    _pendingTask = taskId;
    if (!state().runsByTask.contains(taskId))
        putAll({{taskId, cached(*user, taskId).value_or(QList<TerminalRun>())}});
    co_await runCatchUp();
}

QCoro::Task<void> TaskTerminalsNotifier::loadAll(QStringList taskIds)
{
    const std::optional<QString> user = userNow();
    if (!user || isDisposed())
        co_return;
    if (state().userId != user)
        resetFor(*user);
    QStringList fresh;
    for (const QString& taskId : taskIds) {
        if (taskId != _focused && !_fetched.contains(taskId) && !_inFlight.contains(taskId) && !fresh.contains(taskId))
            fresh.append(taskId);
    }
    if (fresh.isEmpty())
        co_return;
    QList<QPair<QString, QList<TerminalRun>>> shown;
    for (const QString& taskId : fresh) {
        _requested.insert(taskId);
        _inFlight.insert(taskId);
        if (!state().runsByTask.contains(taskId)) {
            if (std::optional<QList<TerminalRun>> runs = cached(*user, taskId))
                shown.append({taskId, std::move(*runs)});
        }
    }
    putAll(shown);
    _pendingTasks.append(fresh);
    co_await runCatchUp();
}

QCoro::Task<void> TaskTerminalsNotifier::loadEverything()
{
    const std::optional<QString> user = userNow();
    if (!user || isDisposed())
        co_return;
    if (state().userId != user)
        resetFor(*user);
    QPointer<TaskTerminalsNotifier> self(this);
    std::optional<TerminalRunList> listing;
    try {
        listing = co_await TerminalSessionsApi(_deps.tokens).listTerminalRuns();
    } catch (...) {
        logCaughtFailure(taskTerminalsLog(), "listing every terminal run", QtInfoMsg);
    }
    if (!self || isDisposed() || state().userId != user || !listing)
        co_return;
    QList<QPair<QString, QList<TerminalRun>>> grouped;
    for (const TerminalRun& run : listing->runs) {
        if (!run.owningTaskId || run.owningTaskId == _focused)
            continue;
        auto group = std::find_if(grouped.begin(), grouped.end(),
                                  [&run](const auto& entry) { return entry.first == *run.owningTaskId; });
        if (group == grouped.end()) {
            grouped.append({*run.owningTaskId, {}});
            group = std::prev(grouped.end());
        }
        group->second.append(run);
    }
    QStringList ids;
    for (const auto& entry : grouped) {
        _fetched.insert(entry.first);
        ids.append(entry.first);
    }
    putAll(grouped);
    persist(*user, ids);
    if (!_catchUp)
        co_await runCatchUp();
}

QCoro::Task<void> TaskTerminalsNotifier::runCatchUp()
{
    QPointer<TaskTerminalsNotifier> self(this);
    const quint64 wanted = ++_asked;
    if (!_catchUp) {
        GatewayCatchUp<InboxEvent>::Options options;
        options.catchUpNow = true;
        if (_deps.onConnect) {
            const GatewayConnectHook inner = _deps.onConnect;
            options.onConnect = [self, inner](std::function<void()> run) {
                return inner([self, run = std::move(run)] {
                    if (self && !self->isDisposed() && self->_catchUp)
                        self->_reconnected = true;
                    run();
                });
            };
        }
        auto apply = [self](InboxEvent event) {
            return taskTerminalsCatchUpOf(self, [event = std::move(event)](TaskTerminalsNotifier& store) {
                return store.apply(event);
            });
        };
        auto fetch = [self] {
            return taskTerminalsCatchUpOf(self, [](TaskTerminalsNotifier& store) { return store.catchUp(); });
        };
        _catchUp = std::make_unique<GatewayCatchUp<InboxEvent>>(std::move(apply), std::move(fetch), _deps.events,
                                                                std::move(options));
        // An opening during creation is the first fetch itself, not a reconnect.
        _reconnected = false;
    } else {
        _catchUp->run();
    }
    while (self && !self->isDisposed() && self->_served < wanted) {
        const Completer<> progress = self->_progress;
        co_await progress.task();
    }
}

QCoro::Task<void> TaskTerminalsNotifier::catchUp()
{
    QPointer<TaskTerminalsNotifier> self(this);
    const quint64 serving = _asked;
    const std::optional<QString> pending = std::exchange(_pendingTask, std::nullopt);
    const QStringList pendingList = std::exchange(_pendingTasks, {});
    const bool reconnected = std::exchange(_reconnected, false);
    std::optional<QString> alone;
    QStringList shared;
    if (reconnected || (!pending && pendingList.isEmpty())) {
        QStringList every = state().taskOrder;
        for (const QString& taskId : std::as_const(_requested)) {
            if (!_fetched.contains(taskId) && !every.contains(taskId))
                every.append(taskId);
        }
        for (const QString& taskId : every) {
            if (taskId == _focused)
                alone = taskId;
            else
                shared.append(taskId);
        }
    } else {
        alone = pending;
        shared = pendingList;
    }
    // Both reads run at once (tasks start eagerly).
    std::optional<QCoro::Task<void>> own;
    if (alone)
        own.emplace(read(*alone));
    std::optional<QCoro::Task<void>> listing;
    if (!shared.isEmpty())
        listing.emplace(readAll(shared));
    if (own)
        co_await std::move(*own);
    if (listing)
        co_await std::move(*listing);
    if (!self)
        co_return;
    _served = std::max(_served, serving);
    std::exchange(_progress, Completer<>()).complete();
}

QCoro::Task<void> TaskTerminalsNotifier::read(QString taskId)
{
    const std::optional<QString> user = state().userId;
    if (!user)
        co_return;
    QPointer<TaskTerminalsNotifier> self(this);
    std::optional<QList<TerminalRun>> runs;
    std::exception_ptr failure;
    try {
        runs = co_await TerminalSessionsApi(_deps.tokens).listForTask(taskId);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(taskTerminalsLog(), "reading a task's terminals", QtInfoMsg);
    }
    if (!self || isDisposed() || state().userId != user)
        co_return;
    if (!runs) {
        // Told as a failure: what was shown (a cached list, or nothing) is not the task's list.
        TaskTerminalsState next = state();
        QString words = QStringLiteral("Couldn't load the terminals.");
        if (const auto* backend = failureAs<BackendApiException>(failure); backend && !backend->message().isEmpty())
            words += QLatin1Char(' ') + backend->message();
        next.failures.insert(taskId, words);
        setState(std::move(next));
        if (_retry)
            _retry->readFailed(taskId, failure);
        co_return;
    }
    if (_retry)
        _retry->readSucceeded(taskId);
    _fetched.insert(taskId);
    if (state().failures.contains(taskId)) {
        TaskTerminalsState next = state();
        next.failures.remove(taskId);
        setState(std::move(next));
    }
    putAll({{taskId, *runs}});
    persist(*user, {taskId});
}

QCoro::Task<void> TaskTerminalsNotifier::retry(QString taskId)
{
    if (isDisposed() || !state().userId)
        co_return;
    co_await read(std::move(taskId));
}

QCoro::Task<void> TaskTerminalsNotifier::readAll(QStringList taskIds)
{
    const std::optional<QString> user = state().userId;
    if (!user)
        co_return;
    QPointer<TaskTerminalsNotifier> self(this);
    std::optional<TerminalRunList> listing;
    try {
        listing = co_await TerminalSessionsApi(_deps.tokens).listTerminalRuns();
    } catch (...) {
        logCaughtFailure(taskTerminalsLog(), "listing terminal runs", QtInfoMsg);
    }
    if (!self || isDisposed() || state().userId != user)
        co_return;
    for (const QString& taskId : taskIds)
        _inFlight.remove(taskId);
    if (!listing)
        co_return;
    QList<QPair<QString, QList<TerminalRun>>> lists;
    for (const QString& taskId : taskIds) {
        if (taskId != _focused)
            lists.append({taskId, {}});
    }
    for (const TerminalRun& run : listing->runs) {
        if (!run.owningTaskId)
            continue;
        for (auto& entry : lists) {
            if (entry.first == *run.owningTaskId)
                entry.second.append(run);
        }
    }
    // A full page may leave out older runs: a task with none in it is not known to have none.
    if (!listing->complete)
        lists.removeIf([](const auto& entry) { return entry.second.isEmpty(); });
    QStringList ids;
    for (const auto& entry : lists) {
        _fetched.insert(entry.first);
        ids.append(entry.first);
    }
    putAll(lists);
    persist(*user, ids);
}

QCoro::Task<void> TaskTerminalsNotifier::apply(InboxEvent event)
{
    const Json& data = event.data;
    if (event.kind == QLatin1String("execution.attention")) {
        const std::optional<QString> id = taskTerminalsText(data, "execution_id");
        if (!id || id->isEmpty())
            co_return;
        TaskTerminalsState next = state();
        next.attention.insert(*id);
        if (const std::optional<QString> title = taskTerminalsText(data, "title"); title && !title->isEmpty())
            next.attentionTitles.insert(*id, *title);
        setState(std::move(next));
    } else if (event.kind == QLatin1String("execution.workspace")) {
        const std::optional<QString> id = taskTerminalsText(data, "execution_id");
        const Json* raw = JsonRead::field(data, "workspace");
        const std::optional<TerminalWorkspace> workspace =
            raw && raw->is_object() ? TerminalWorkspace::fromJson(*raw) : std::nullopt;
        const std::optional<QString> user = state().userId;
        if (!id || !workspace || !user)
            co_return;
        for (const QString& taskId : state().taskOrder) {
            for (const TerminalRun& run : state().forTask(taskId)) {
                for (const TerminalExecution& execution : run.executions) {
                    if (execution.id != *id)
                        continue;
                    replaceRun(taskId, run.withExecution(execution.withWorkspace(*workspace)));
                    persist(*user, {taskId});
                    co_return;
                }
            }
        }
    } else if (event.kind == QLatin1String("execution.changed")) {
        co_await applyChanged(data);
    }
}

QCoro::Task<void> TaskTerminalsNotifier::applyChanged(Json data)
{
    const std::optional<QString> user = state().userId;
    if (!user || JsonRead::text(data, "kind") != QLatin1String("terminal"))
        co_return;
    const std::optional<QString> runId = taskTerminalsText(data, "execution_run_id");
    if (const std::optional<QString> detached = taskTerminalsText(data, "detached_from_task_id"); detached && runId) {
        if (!state().runsByTask.contains(*detached))
            co_return;
        QList<TerminalRun> runs = state().forTask(*detached);
        runs.removeIf([&runId](const TerminalRun& run) { return run.id == *runId; });
        putAll({{*detached, runs}});
        persist(*user, {*detached});
        co_return;
    }
    const std::optional<QString> owning = taskTerminalsText(data, "owning_task_id");
    const std::optional<QString> executionId = taskTerminalsText(data, "execution_id");
    if (!owning || !runId || !executionId || !state().runsByTask.contains(*owning))
        co_return;
    for (const TerminalRun& run : state().forTask(*owning)) {
        if (run.id != *runId)
            continue;
        for (const TerminalExecution& execution : run.executions) {
            if (execution.id != *executionId)
                continue;
            const TerminalExecution merged = execution.withChange(data);
            if (toJsonString(merged.toJson()) == toJsonString(execution.toJson()))
                co_return;
            replaceRun(*owning, run.withExecution(merged));
            persist(*user, {*owning});
            co_return;
        }
    }
    // A run or attempt not shown yet: read it and put it first.
    QPointer<TaskTerminalsNotifier> self(this);
    std::optional<TerminalRun> fetched;
    try {
        fetched = co_await TerminalSessionsApi(_deps.tokens).getRun(*runId);
    } catch (...) {
        logCaughtFailure(taskTerminalsLog(), "reading a changed terminal run", QtInfoMsg);
    }
    if (!self || isDisposed() || state().userId != user || !fetched)
        co_return;
    if (fetched->owningTaskId != owning || !state().runsByTask.contains(*owning))
        co_return;
    replaceRun(*owning, *fetched);
    persist(*user, {*owning});
}

QCoro::Task<std::optional<QString>> TaskTerminalsNotifier::remove(QString taskId, QString runId)
{
    const std::optional<QString> user = state().userId;
    const QList<TerminalRun> before = state().forTask(taskId);
    QList<TerminalRun> without = before;
    without.removeIf([&runId](const TerminalRun& run) { return run.id == runId; });
    putAll({{taskId, without}});
    QPointer<TaskTerminalsNotifier> self(this);
    std::exception_ptr failure;
    try {
        co_await TerminalSessionsApi(_deps.tokens).detachRun(runId);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(taskTerminalsLog(), "removing a terminal from its task", QtInfoMsg);
    }
    if (failure) {
        if (self && !isDisposed() && state().userId == user)
            putAll({{taskId, before}});
        co_return taskTerminalsMessageOr(failure, "Couldn't remove the terminal.");
    }
    if (self && !isDisposed() && user)
        persist(*user, {taskId});
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TaskTerminalsNotifier::restore(QString taskId, QString runId)
{
    QPointer<TaskTerminalsNotifier> self(this);
    std::exception_ptr failure;
    try {
        co_await TerminalSessionsApi(_deps.tokens).attachRun(runId, taskId);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(taskTerminalsLog(), "putting a terminal back on its task", QtInfoMsg);
    }
    if (failure)
        co_return taskTerminalsMessageOr(failure, "Couldn't put the terminal back.");
    if (self && !isDisposed() && state().userId)
        co_await read(taskId);
    co_return std::nullopt;
}

void TaskTerminalsNotifier::clearAttention(const QString& executionId)
{
    if (!state().attention.contains(executionId))
        return;
    TaskTerminalsState next = state();
    next.attention.remove(executionId);
    next.attentionTitles.remove(executionId);
    setState(std::move(next));
}

const Provider<TaskTerminalsNotifier> taskTerminalsProvider{
    "taskTerminalsProvider", [](StateContainer& container) {
        // Read as dependencies: the next account gets a store of its own.
        sessionOrNoAccount(container);
        TaskTerminalsDeps deps;
        deps.tokens = sessionTokensOf(container);
        // A window without the process's owners (a gallery) keeps no cache.
        deps.preferences = container.process() ? &container.process()->preferences : nullptr;
        AccountSession* session = sessionOf(container);
        const std::optional<QString> user = session ? std::optional<QString>(session->userId()) : std::nullopt;
        deps.userId = [user] { return user; };
        if (session) {
            QPointer<ChatInboxRouter> router(&session->inboxRouter());
            deps.events = [router](std::function<void(InboxEvent)> sink) {
                if (!router)
                    return std::function<void()>([] {});
                // The computer events come on the user's inbox.
                router->startForCurrentUser();
                const auto connection =
                    QObject::connect(router.data(), &ChatInboxRouter::computers, router.data(),
                                     [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
                return std::function<void()>([connection] { QObject::disconnect(connection); });
            };
            deps.onConnect = gatewayOpenings(session->gateway());
        }
        deps.retries = windowProcessScheduler(container);
        return std::make_unique<TaskTerminalsNotifier>(std::move(deps));
    }};

} // namespace tolvik
