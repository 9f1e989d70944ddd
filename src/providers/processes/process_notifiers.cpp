#include "providers/processes/process_notifiers.h"

#include "services/auth_http/api_error_message.h"
#include "services/processes/process_service.h"
#include "utils/async/spawn.h"

#include <exception>

namespace tolvik {

namespace {

bool processNotifiersSameFollower(const ProcessFollower& a, const ProcessFollower& b)
{
    return a.subject == b.subject && a.subjectId == b.subjectId;
}

bool processNotifiersSameProcess(const ProcessDocument& a, const ProcessDocument& b)
{
    return a.id == b.id;
}

// Only the signals the filter keeps reach the catch-up.
ProcessSignalSource processNotifiersFiltered(ProcessSignalSource source, std::function<bool(const ProcessSignal&)> keep)
{
    return [source = std::move(source), keep = std::move(keep)](std::function<void(ProcessSignal)> sink) {
        return source([keep, sink = std::move(sink)](ProcessSignal signal) {
            if (keep(signal))
                sink(std::move(signal));
        });
    };
}

QCoro::Task<std::optional<ProcessesForWork>> processNotifiersReadNow(ProcessService* service, QString userId,
                                                                   ProcessWork work)
{
    co_return service->readCache(userId, work);
}

ProcessesForWork processNotifiersRestore(const ProcessesForWork& before, const ProcessesForWork& current,
                                         const QString& processId)
{
    const auto isThis = [&processId](const ProcessDocument& p) { return p.id == processId; };
    ProcessesForWork restored;
    restored.follows = restoreEntries(before.follows, current.follows, isThis, processNotifiersSameProcess);
    restored.team = restoreEntries(before.team, current.team, isThis, processNotifiersSameProcess);
    return restored;
}

QList<ProcessFollower> processNotifiersRestoreFollower(const QList<ProcessFollower>& before,
                                                       const QList<ProcessFollower>& current,
                                                       const ProcessFollower& follower)
{
    return restoreEntries(
        before, current, [&follower](const ProcessFollower& f) { return processNotifiersSameFollower(f, follower); },
        processNotifiersSameFollower);
}

} // namespace

// ---- detail ----

ProcessDetailNotifier::ProcessDetailNotifier(QString processId, ProcessService* service,
                                             std::optional<ProcessSignalSource> signals, GatewayConnectHook onOpen)
    : StateNotifier(ProcessDetailState{}), _processId(std::move(processId)), _service(service)
{
    if (!signals || !_service)
        return;
    QPointer<ProcessDetailNotifier> self(this);
    const QString id = _processId;
    GatewayCatchUp<ProcessSignal>::Options options;
    options.onConnect = std::move(onOpen);
    _live = std::make_unique<GatewayCatchUp<ProcessSignal>>(
        [self](ProcessSignal) { return refreshOf(self); }, [self] { return refreshOf(self); },
        processNotifiersFiltered(std::move(*signals),
                                 [id](const ProcessSignal& signal) { return signal.documentId == id; }),
        std::move(options));
}

std::unique_ptr<ProcessDetailNotifier> ProcessDetailNotifier::fixture(QString processId, ProcessDetailState state)
{
    auto holder = std::make_unique<ProcessDetailNotifier>(std::move(processId), nullptr, std::nullopt, GatewayConnectHook());
    holder->setState(std::move(state));
    return holder;
}

ProcessDetailNotifier::~ProcessDetailNotifier()
{
    if (_live)
        _live->dispose();
}

void ProcessDetailNotifier::onDispose()
{
    if (_live)
        _live->dispose();
}

QCoro::Task<void> ProcessDetailNotifier::refreshOf(QPointer<ProcessDetailNotifier> self)
{
    if (self && self->alive())
        co_await self->reload();
}

QCoro::Task<void> ProcessDetailNotifier::reload()
{
    QPointer<ProcessDetailNotifier> self(this);
    std::optional<ProcessDocument> process;
    try {
        process = co_await _service->get(_processId);
    } catch (...) {
        if (!self || !self->alive())
            co_return;
        ProcessDetailState next = self->state();
        next.loading = false;
        next.failed = true;
        next.saving = false;
        self->setState(std::move(next));
        co_return;
    }
    if (!self || !self->alive())
        co_return;
    ProcessDetailState next = self->state();
    next.process = std::move(process);
    next.loading = false;
    next.failed = false;
    next.saving = false;
    next.error.reset();
    self->setState(std::move(next));
}

QCoro::Task<void> ProcessDetailNotifier::link(ProcessFollower follower)
{
    const std::optional<ProcessDocument>& process = state().process;
    if (!process)
        co_return;
    for (const ProcessFollower& held : process->followedBy) {
        if (processNotifiersSameFollower(held, follower))
            co_return;
    }
    QList<ProcessFollower> next = process->followedBy;
    next.append(follower);
    co_await change(std::move(follower), std::move(next), Change::link);
}

QCoro::Task<void> ProcessDetailNotifier::unlink(ProcessFollower follower)
{
    const std::optional<ProcessDocument>& process = state().process;
    if (!process)
        co_return;
    QList<ProcessFollower> next;
    for (const ProcessFollower& held : process->followedBy) {
        if (!processNotifiersSameFollower(held, follower))
            next.append(held);
    }
    co_await change(std::move(follower), std::move(next), Change::unlink);
}

QCoro::Task<void> ProcessDetailNotifier::change(ProcessFollower follower, QList<ProcessFollower> next, Change kind)
{
    const QString key = follower.key();
    if (!state().process || state().busy.contains(key))
        co_return;
    const QList<ProcessFollower> before = state().process->followedBy;
    {
        ProcessDetailState optimistic = state();
        optimistic.process = optimistic.process->copyWith(next);
        optimistic.loading = optimistic.failed = optimistic.saving = false;
        optimistic.busy.insert(key);
        optimistic.error.reset();
        setState(std::move(optimistic));
    }
    QPointer<ProcessDetailNotifier> self(this);
    std::exception_ptr failure;
    try {
        if (kind == Change::link)
            co_await _service->link(_processId, follower.subject, follower.subjectId);
        else
            co_await _service->unlink(_processId, follower.subject, follower.subjectId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive())
        co_return;
    ProcessDetailState settled = self->state();
    settled.loading = settled.failed = settled.saving = false;
    settled.busy.remove(key);
    settled.error.reset();
    if (failure) {
        // Only this follower goes back: another follower's change that
        // succeeded meanwhile stays.
        if (settled.process)
            settled.process = settled.process->copyWith(
                processNotifiersRestoreFollower(before, settled.process->followedBy, follower));
        settled.error = apiErrorMessage(failure);
    }
    self->setState(std::move(settled));
}

QCoro::Task<bool> ProcessDetailNotifier::setDescription(QString text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || state().saving || !_service)
        co_return false;
    {
        ProcessDetailState saving = state();
        saving.saving = true;
        saving.error.reset();
        setState(std::move(saving));
    }
    QPointer<ProcessDetailNotifier> self(this);
    try {
        ProcessDocument saved = co_await _service->setDescription(_processId, trimmed);
        if (!self || !self->alive())
            co_return true;
        ProcessDetailState next = self->state();
        const QList<ProcessFollower> followers = next.process ? next.process->followedBy : QList<ProcessFollower>();
        next.process = saved.copyWith(followers);
        next.loading = next.failed = next.saving = false;
        next.error.reset();
        self->setState(std::move(next));
        co_return true;
    } catch (...) {
        if (self && self->alive()) {
            ProcessDetailState next = self->state();
            next.saving = false;
            next.error = apiErrorMessage(std::current_exception());
            self->setState(std::move(next));
        }
    }
    co_return false;
}

// ---- work ----

std::optional<QString> ProcessesForWorkState::errorOf(const QString& processId) const
{
    for (const auto& [id, text] : errors) {
        if (id == processId)
            return text;
    }
    return std::nullopt;
}

ProcessesForWorkState ProcessesForWorkState::withError(const QString& processId, const QString& text) const
{
    ProcessesForWorkState next = withoutError(processId);
    next.errors.append({processId, text});
    return next;
}

ProcessesForWorkState ProcessesForWorkState::withoutError(const QString& processId) const
{
    ProcessesForWorkState next = *this;
    next.errors.removeIf([&processId](const QPair<QString, QString>& entry) { return entry.first == processId; });
    return next;
}

ProcessesForWorkNotifier::ProcessesForWorkNotifier(ProcessWork work, QString userId, ProcessService* service,
                                                   std::optional<ProcessSignalSource> signals,
                                                   GatewayConnectHook onOpen, CacheRead readCache)
    : StateNotifier(ProcessesForWorkState{}), _work(std::move(work)), _userId(std::move(userId)), _service(service)
{
    if (!signals || !_service)
        return;
    QPointer<ProcessesForWorkNotifier> self(this);
    if (!readCache) {
        readCache = [service = _service, userId = _userId, work = _work] {
            return processNotifiersReadNow(service, userId, work);
        };
    }
    spawn(paintCache(self, std::move(readCache)), "processes for work cache");
    GatewayCatchUp<ProcessSignal>::Options options;
    options.onConnect = std::move(onOpen);
    _live = std::make_unique<GatewayCatchUp<ProcessSignal>>(
        [self](ProcessSignal) { return refreshOf(self); }, [self] { return refreshOf(self); },
        processNotifiersFiltered(std::move(*signals),
                                 [self](const ProcessSignal& signal) { return self && self->touches(signal); }),
        std::move(options));
}

std::unique_ptr<ProcessesForWorkNotifier> ProcessesForWorkNotifier::fixture(ProcessWork work, ProcessesForWorkState state)
{
    auto holder = std::make_unique<ProcessesForWorkNotifier>(std::move(work), QString(), nullptr, std::nullopt,
                                                             GatewayConnectHook());
    holder->setState(std::move(state));
    return holder;
}

ProcessesForWorkNotifier::~ProcessesForWorkNotifier()
{
    if (_live)
        _live->dispose();
}

void ProcessesForWorkNotifier::onDispose()
{
    if (_live)
        _live->dispose();
}

QCoro::Task<void> ProcessesForWorkNotifier::paintCache(QPointer<ProcessesForWorkNotifier> self, CacheRead read)
{
    std::optional<ProcessesForWork> cached = co_await read();
    if (!self || !self->alive() || !cached || self->state().value)
        co_return;
    ProcessesForWorkState next = self->state();
    next.value = std::move(cached);
    self->setState(std::move(next));
}

QCoro::Task<void> ProcessesForWorkNotifier::refreshOf(QPointer<ProcessesForWorkNotifier> self)
{
    if (self && self->alive())
        co_await self->reload();
}

void ProcessesForWorkNotifier::commit(ProcessesForWorkState next)
{
    if (next.value)
        _service->writeCache(_userId, _work, *next.value);
    setState(std::move(next));
}

QCoro::Task<void> ProcessesForWorkNotifier::reload()
{
    QPointer<ProcessesForWorkNotifier> self(this);
    try {
        ProcessesForWork answer = co_await _service->forWork(_work);
        if (!self || !self->alive())
            co_return;
        ProcessesForWorkState next = self->state();
        next.value = std::move(answer);
        next.loadFailed = false;
        self->commit(std::move(next));
    } catch (...) {
        if (!self || !self->alive())
            co_return;
        ProcessesForWorkState next = self->state();
        next.loadFailed = true;
        self->setState(std::move(next));
    }
}

bool ProcessesForWorkNotifier::touches(const ProcessSignal& signal) const
{
    if (signal.teamId)
        return true;
    const ProcessesForWork value = state().value.value_or(ProcessesForWork{});
    if (signal.documentId) {
        for (const QList<ProcessDocument>* list : {&value.follows, &value.team}) {
            for (const ProcessDocument& process : *list) {
                if (process.id == *signal.documentId)
                    return true;
            }
        }
        return false;
    }
    QSet<QString> carriers{_work.id()};
    for (const ProcessDocument& process : value.follows) {
        if (process.linkedSubjectId)
            carriers.insert(*process.linkedSubjectId);
    }
    if (signal.taskId)
        return carriers.contains(*signal.taskId) || _work.parentIds.contains(*signal.taskId);
    if (signal.roomId)
        return carriers.contains(*signal.roomId);
    return false;
}

QCoro::Task<void> ProcessesForWorkNotifier::follow(ProcessDocument process)
{
    const ProcessesForWork current = state().value.value_or(ProcessesForWork{});
    for (const ProcessDocument& held : current.follows) {
        if (held.id == process.id && _work.followsDirectly(held))
            co_return;
    }
    ProcessesForWork next;
    for (const ProcessDocument& held : current.follows) {
        if (held.id != process.id)
            next.follows.append(held);
    }
    next.follows.append(process.copyWith(std::nullopt, process_subject::name(_work.subject()), _work.id()));
    for (const ProcessDocument& held : current.team) {
        if (held.id != process.id)
            next.team.append(held);
    }
    const QString id = process.id;
    co_await change(id, std::move(next), Change::follow);
}

QCoro::Task<void> ProcessesForWorkNotifier::unfollow(ProcessDocument process)
{
    const ProcessesForWork current = state().value.value_or(ProcessesForWork{});
    ProcessesForWork next;
    for (const ProcessDocument& held : current.follows) {
        if (held.id != process.id)
            next.follows.append(held);
    }
    next.team = current.team;
    next.team.append(process);
    const QString id = process.id;
    co_await change(id, std::move(next), Change::unfollow);
}

QCoro::Task<void> ProcessesForWorkNotifier::change(QString processId, ProcessesForWork next, Change kind)
{
    if (state().busy.contains(processId))
        co_return;
    const ProcessesForWork before = state().value.value_or(ProcessesForWork{});
    {
        ProcessesForWorkState optimistic = state().withoutError(processId);
        optimistic.value = std::move(next);
        optimistic.busy.insert(processId);
        setState(std::move(optimistic));
    }
    QPointer<ProcessesForWorkNotifier> self(this);
    std::exception_ptr failure;
    try {
        if (kind == Change::follow)
            co_await _service->link(processId, _work.subject(), _work.id());
        else
            co_await _service->unlink(processId, _work.subject(), _work.id());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !self->alive())
        co_return;
    ProcessesForWorkState settled = self->state();
    settled.busy.remove(processId);
    if (!failure) {
        self->commit(std::move(settled));
        co_return;
    }
    // Only this process goes back where it was; the others stay as they now stand.
    settled.value = processNotifiersRestore(before, settled.value.value_or(ProcessesForWork{}), processId);
    self->setState(settled.withError(processId, apiErrorMessage(failure)));
}

} // namespace tolvik
