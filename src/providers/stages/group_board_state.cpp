#include "providers/stages/group_board_state.h"

#include "models/tasks/records/new_task.h"
#include "providers/session/account_session_provider.h"
#include "providers/stages/stages_state.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/stages/stages_service.h"
#include "services/tasks/task_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QPointer>
#include <QTimer>

namespace tolvik {

GroupBoardKey::GroupBoardKey(StageGroup group, bool mine, std::optional<QString> parentId)
    : _group(std::move(group)), _mine(mine), _parentId(std::move(parentId))
{
    _order = QString::fromStdString(_group.toJson().dump()) + (_mine ? QStringLiteral("\x1fmine") : QString())
             + (_parentId ? QStringLiteral("\x1fparent:") + *_parentId : QString());
}

std::strong_ordering GroupBoardKey::operator<=>(const GroupBoardKey& other) const
{
    const int order = QString::compare(_order, other._order);
    return order < 0 ? std::strong_ordering::less
                     : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

GroupBoardNotifier::GroupBoardNotifier(GroupBoardKey key, GroupBoardCalls calls)
    : StateNotifier(GroupBoardState{emptyColumns(key.group()), {}, {}, true, {}, {}}), _key(std::move(key)),
      _calls(std::move(calls))
{
    if (_calls.taskChanges) {
        const AliveGuard alive = _alive.guard();
        _stopTaskChanges = _calls.taskChanges([this, alive](const QString&) {
            if (alive && !isDisposed())
                queueFollow();
        });
    }
    if (!_calls.keptMoves)
        return;
    const AliveGuard alive = _alive.guard();
    // A kept move's card status comes with its answer when it lands; a dropped one reads the board again.
    _stopKeptMoves = _calls.keptMoves([this, alive](const QString& taskId, bool landed, const Json& answer) {
        if (!alive || isDisposed())
            return;
        if (!landed) {
            spawn(load(), "stage board after a dropped move");
            return;
        }
        const StageSetResult result = StageSetResult::fromJson(answer);
        const std::optional<TaskStatus> status = result.status ? taskStatusFromWire(*result.status) : std::nullopt;
        if (!status)
            return;
        GroupBoardState next = state();
        next.columns = withCardStatus(next.columns, taskId, *status);
        setBoard(std::move(next));
    });
}

GroupBoardNotifier::~GroupBoardNotifier()
{
    _alive.invalidate();
    if (auto stop = std::exchange(_stopTaskChanges, nullptr))
        stop();
    if (auto stop = std::exchange(_stopKeptMoves, nullptr))
        stop();
}

void GroupBoardNotifier::onDispose()
{
    _alive.invalidate();
    if (auto stop = std::exchange(_stopTaskChanges, nullptr))
        stop();
    if (auto stop = std::exchange(_stopKeptMoves, nullptr))
        stop();
}

QCoro::Task<void> GroupBoardNotifier::load()
{
    const AliveGuard alive = _alive.guard();
    if (isDisposed())
        co_return;
    if (_calls.readCache) {
        QCoro::Task<std::optional<TaskColumns>> reading = _calls.readCache();
        const std::optional<TaskColumns> cached = co_await std::move(reading);
        if (!alive || isDisposed())
            co_return;
        if (cached) {
            GroupBoardState next = state();
            // Laid over the empty columns: stages the pipeline no longer has are dropped.
            for (StageColumn<Task>& column : next.columns)
                if (const QList<Task>* cards = columnCards(*cached, column.stage))
                    column.cards = *cards;
            setState(std::move(next));
        }
    }
    co_await readEveryFirstPage();
    if (!alive || isDisposed())
        co_return;
    GroupBoardState next = state();
    next.loading = false;
    setState(std::move(next));
    queueCacheWrite();
    if (_followWanted)
        queueFollow();
}

QCoro::Task<std::optional<GroupBoardNotifier::Page>> GroupBoardNotifier::readPage(QString stage,
                                                                                 std::optional<QString> cursor)
{
    const AliveGuard alive = _alive.guard();
    try {
        QCoro::Task<StageBoardPage> reading = _calls.page(stage, std::move(cursor));
        const StageBoardPage page = co_await std::move(reading);
        if (!alive || isDisposed())
            co_return std::nullopt;
        QStringList ids;
        for (const StageBoardItem& item : page.items)
            if (item.isTask() && !item.subjectId.isEmpty() && !ids.contains(item.subjectId))
                ids.append(item.subjectId);
        QHash<QString, Task> byId;
        if (!ids.isEmpty()) {
            QCoro::Task<std::optional<QList<Task>>> fetching = _calls.tasksByIds(ids);
            const std::optional<QList<Task>> tasks = co_await std::move(fetching);
            if (!tasks) {
                qCInfo(logCategory("stages")).noquote() << "The cards of a board page got no answer.";
                co_return std::nullopt;
            }
            for (const Task& task : *tasks)
                if (!task->deletedAt)
                    byId.insert(task->id, task);
        }
        co_return Page{inBoardOrder(ids, byId), page.nextCursor};
    } catch (...) {
        logCaughtFailure(logCategory("stages"), "reading a stage board page", QtInfoMsg);
        co_return std::nullopt;
    }
}

QCoro::Task<bool> GroupBoardNotifier::loadFirstPage(QString stage)
{
    const AliveGuard alive = _alive.guard();
    QCoro::Task<std::optional<Page>> reading = readPage(stage, std::nullopt);
    std::optional<Page> page = co_await std::move(reading);
    if (!alive || isDisposed())
        co_return false;
    GroupBoardState next = state();
    if (!page) {
        // The cached cards stay, but the column says it could not be read.
        next.failedColumns.insert(stage);
        setBoard(std::move(next));
        co_return false;
    }
    next.failedColumns.remove(stage);
    for (StageColumn<Task>& column : next.columns)
        if (column.stage == stage)
            column.cards = std::move(page->tasks);
    if (page->cursor)
        next.cursors.insert(stage, *page->cursor);
    else
        next.cursors.remove(stage);
    setBoard(std::move(next));
    co_return true;
}

QCoro::Task<bool> GroupBoardNotifier::reloadColumn(QString stage)
{
    if (isDisposed() || !state().column(stage))
        co_return false;
    QCoro::Task<bool> reading = loadFirstPage(std::move(stage));
    co_return co_await std::move(reading);
}

QCoro::Task<bool> GroupBoardNotifier::loadMore(QString stage)
{
    if (isDisposed() || !state().cursors.contains(stage) || state().loadingMore.contains(stage))
        co_return true;
    const AliveGuard alive = _alive.guard();
    const QString cursor = state().cursors.value(stage);
    {
        GroupBoardState next = state();
        next.loadingMore.insert(stage);
        setState(std::move(next));
    }
    QCoro::Task<std::optional<Page>> reading = readPage(stage, cursor);
    std::optional<Page> page = co_await std::move(reading);
    if (!alive || isDisposed())
        co_return page.has_value();
    GroupBoardState next = state();
    next.loadingMore.remove(stage);
    if (!page) {
        setState(std::move(next));
        co_return false;
    }
    next.cursors.remove(stage);
    for (StageColumn<Task>& column : next.columns) {
        if (column.stage != stage)
            continue;
        QSet<QString> present;
        for (const Task& task : column.cards)
            present.insert(task->id);
        for (const Task& task : page->tasks)
            if (!present.contains(task->id))
                column.cards.append(task);
    }
    if (page->cursor)
        next.cursors.insert(stage, *page->cursor);
    setBoard(std::move(next));
    co_return true;
}

QCoro::Task<bool> GroupBoardNotifier::move(QString taskId, QString from, QString to)
{
    if (isDisposed())
        co_return false;
    const AliveGuard alive = _alive.guard();
    const quint64 ticket = ++_moveTickets;
    _latestMove.insert(taskId, ticket);
    {
        GroupBoardState next = state();
        next.failed.remove(taskId);
        next.columns = moveCard(next.columns, taskId, from, to);
        setBoard(std::move(next));
    }
    QCoro::Task<std::optional<StageSetResult>> setting = _calls.setStage(taskId, to);
    const std::optional<StageSetResult> answer = co_await std::move(setting);
    if (!alive || isDisposed())
        co_return answer.has_value();
    // A later move of the card owns it now: this answer neither puts it back nor sets its status.
    if (_latestMove.value(taskId) != ticket)
        co_return answer.has_value();
    _latestMove.remove(taskId);
    // What was heard meanwhile is read now that the board's own moves have landed.
    if (_followWanted && _latestMove.isEmpty())
        queueFollow();
    GroupBoardState next = state();
    if (!answer) {
        next.failed.insert(taskId);
        next.columns = moveCard(next.columns, taskId, to, from);
        setBoard(std::move(next));
        co_return false;
    }
    if (answer->status) {
        if (const std::optional<TaskStatus> status = taskStatusFromWire(*answer->status)) {
            next.columns = withCardStatus(next.columns, taskId, *status);
            setBoard(std::move(next));
        }
    }
    co_return true;
}

void GroupBoardNotifier::queueFollow()
{
    _followWanted = true;
    if (_followQueued || _following || !_latestMove.isEmpty() || state().loading)
        return;
    _followQueued = true;
    // Next turn: a burst of changes reads the columns once.
    QPointer<GroupBoardNotifier> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->isDisposed())
            return;
        self->_followQueued = false;
        if (self->_followWanted && !self->_following && self->_latestMove.isEmpty() && !self->state().loading)
            spawn(self->follow(), "follow a stage board's changes");
    });
}

QCoro::Task<void> GroupBoardNotifier::readEveryFirstPage()
{
    // The keys first: a read that answers at once replaces the state being walked.
    QStringList stages;
    for (const StageColumn<Task>& column : state().columns)
        stages.append(column.stage);
    std::vector<QCoro::Task<bool>> reads;
    for (const QString& stage : std::as_const(stages))
        reads.push_back(loadFirstPage(stage));
    for (QCoro::Task<bool>& read : reads)
        co_await std::move(read);
}

QCoro::Task<void> GroupBoardNotifier::follow()
{
    const AliveGuard alive = _alive.guard();
    _following = true;
    _followWanted = false;
    const quint64 movesBefore = _moveTickets;
    co_await readEveryFirstPage();
    if (!alive || isDisposed())
        co_return;
    _following = false;
    // A move made while the pages were read may predate them: read once more after it.
    if (_moveTickets != movesBefore)
        _followWanted = true;
    if (_followWanted)
        queueFollow();
}

void GroupBoardNotifier::setBoard(GroupBoardState next)
{
    const bool columnsChanged = next.columns != state().columns;
    setState(std::move(next));
    if (columnsChanged && !state().loading)
        queueCacheWrite();
}

void GroupBoardNotifier::queueCacheWrite()
{
    if (!_calls.writeCache || _cacheWriteQueued)
        return;
    _cacheWriteQueued = true;
    // Once a turn: a burst of moves and pages writes the last columns only.
    QPointer<GroupBoardNotifier> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->isDisposed())
            return;
        self->_cacheWriteQueued = false;
        self->_calls.writeCache(self->state().columns);
    });
}

const FamilyProvider<GroupBoardNotifier, GroupBoardKey> groupBoardProvider{
    "groupBoardProvider",
    [](StateContainer& c, const GroupBoardKey& key) {
        StagesService* service = c.read(stagesServiceProvider).state();
        // Recorded reads: another account's session (its task service) builds a board of its own.
        AccountSession* session = c.read(accountSessionProvider).state();
        auto& ownerHolder = c.read(stagesOwnerIdProvider);
        const std::optional<QString> owner = ownerHolder.state();
        StagesNotifier& stages = c.read(stagesProvider);
        QPointer<StateContainer> window(&c);
        QPointer<StagesNotifier> stagesGuard(&stages);
        const StageGroup group = key.group();
        GroupBoardCalls calls;
        calls.page = [service, key](QString stage, std::optional<QString> cursor) {
            return service->board(std::move(cursor), key.group().key, key.mine(), key.parentId(), std::move(stage),
                                  key.group().teamId);
        };
        calls.tasksByIds = [window, session](QStringList ids) -> QCoro::Task<std::optional<QList<Task>>> {
            // The session the board was made over, while it is still the window's.
            if (!window || !session || sessionOf(*window) != session)
                co_return std::nullopt;
            QCoro::Task<std::optional<QList<Task>>> read = TaskService::of(*session).getTasksByIds(std::move(ids));
            co_return co_await std::move(read);
        };
        calls.setStage = [stagesGuard, group](QString taskId,
                                              QString stage) -> QCoro::Task<std::optional<StageSetResult>> {
            if (!stagesGuard || stagesGuard->isDisposed())
                co_return std::nullopt;
            QCoro::Task<std::optional<StageSetResult>> setting =
                stagesGuard->setTaskStage(std::move(taskId), group, std::move(stage));
            co_return co_await std::move(setting);
        };
        if (session && owner) {
            calls.keptMoves = keptStageMovesOf(*session);
            calls.taskChanges = taskChangesOf(*session);
        }
        if (owner) {
            const QString cacheKey =
                StagesService::boardCacheKey(*owner, group.teamId, group.key, key.mine(), key.parentId());
            calls.readCache = [service, cacheKey] { return service->readBoardCache(cacheKey); };
            calls.writeCache = [service, cacheKey](TaskColumns columns) {
                spawn(service->writeBoardCache(cacheKey, std::move(columns)), "write a stage board's cache");
            };
        }
        auto holder = std::make_unique<GroupBoardNotifier>(key, std::move(calls));
        // The owner keys the cache: a new owner gets a new holder (next turn, not inside the change).
        QPointer<GroupBoardNotifier> self(holder.get());
        QObject::connect(&ownerHolder, &StateNotifierBase::changed, holder.get(), [window, self, key, owner,
                                                                                   &ownerHolder] {
            if (!self || self->isDisposed() || ownerHolder.state() == owner)
                return;
            QTimer::singleShot(0, window.data(), [window, self, key] {
                if (window && self && !self->isDisposed())
                    window->remove(groupBoardProvider(key));
            });
        });
        spawn(holder->load(), "load a stage board");
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
