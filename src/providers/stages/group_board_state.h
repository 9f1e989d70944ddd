#pragma once

#include "models/stage_board/board_columns.h"
#include "models/stages/stage_board_page.h"
#include "models/stages/stage_group.h"
#include "models/stages/subject_stage.h"
#include "providers/stages/stages_state.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <compare>
#include <functional>
#include <optional>

namespace tolvik {

class StagesService;

// Which board: a pipeline, the "mine" flag and an optional parent task.
class GroupBoardKey
{
public:
    GroupBoardKey(StageGroup group, bool mine, std::optional<QString> parentId);

    const StageGroup& group() const { return _group; }
    bool mine() const { return _mine; }
    const std::optional<QString>& parentId() const { return _parentId; }

    bool operator==(const GroupBoardKey& other) const { return _order == other._order; }
    std::strong_ordering operator<=>(const GroupBoardKey& other) const;

private:
    StageGroup _group;
    bool _mine = false;
    std::optional<QString> _parentId;
    QString _order; // the whole key as text, so equal pipelines share a board
};

struct GroupBoardState
{
    // In the pipeline's stage order, every stage present.
    TaskColumns columns;
    // A stage without a cursor has no further page.
    QHash<QString, QString> cursors;
    QSet<QString> loadingMore;
    // Until the first read of every column has settled.
    bool loading = true;
    // Tasks whose last move was refused.
    QSet<QString> failed;
    // Stages whose last first-page read failed; their cards (from the cache) may be stale.
    QSet<QString> failedColumns;

    const QList<Task>* column(const QString& stage) const { return columnCards(columns, stage); }
    bool operator==(const GroupBoardState&) const = default;
};

// What a board holder calls outside itself.
struct GroupBoardCalls
{
    // A page of one stage's cards.
    std::function<QCoro::Task<StageBoardPage>(QString stage, std::optional<QString> cursor)> page;
    // The tasks of the ids; none when the read failed.
    std::function<QCoro::Task<std::optional<QList<Task>>>(QStringList ids)> tasksByIds;
    // Sets the task's stage in the pipeline; none when refused.
    std::function<QCoro::Task<std::optional<StageSetResult>>(QString taskId, QString stage)> setStage;
    // The board's cache entry; none: nothing is cached.
    std::function<QCoro::Task<std::optional<TaskColumns>>()> readCache;
    std::function<void(TaskColumns)> writeCache;
    // The account's kept stage moves settling later (none: moves are never kept).
    StagesNotifier::KeptMovesFeed keptMoves;
    // Tasks changed anywhere (another client's moves among them): the board reads its first pages
    // again (none: it does not follow).
    StagesNotifier::TaskChangesFeed taskChanges;
};

// One pipeline's stage board: the cached columns first, then the first page of every stage at
// once; further pages per stage; card moves shown at once and put back when refused. Once loaded,
// every change of the columns is written to the cache (once a turn). A task changed elsewhere
// reads every first page again, once a burst is over and no move of its own is on its way.
class GroupBoardNotifier final : public StateNotifier<GroupBoardState>
{
public:
    GroupBoardNotifier(GroupBoardKey key, GroupBoardCalls calls);
    ~GroupBoardNotifier() override;

    const GroupBoardKey& key() const { return _key; }

    // The cache, then every stage's first page; a column whose read failed keeps what it had and
    // is marked in failedColumns. Never throws.
    [[nodiscard]] QCoro::Task<void> load();
    // Reads one stage's first page again (a failed column's retry).
    [[nodiscard]] QCoro::Task<bool> reloadColumn(QString stage);
    // True at once without a cursor or while that stage loads; false when the read failed (the
    // cursor stays).
    [[nodiscard]] QCoro::Task<bool> loadMore(QString stage);
    // The card goes to the top of `to` at once; refused: it goes back to the top of `from`, is
    // marked failed and the answer is false.
    [[nodiscard]] QCoro::Task<bool> move(QString taskId, QString from, QString to);

protected:
    void onDispose() override;

private:
    struct Page
    {
        QList<Task> tasks;
        std::optional<QString> cursor;
    };
    [[nodiscard]] QCoro::Task<std::optional<Page>> readPage(QString stage, std::optional<QString> cursor);
    [[nodiscard]] QCoro::Task<bool> loadFirstPage(QString stage);
    // The first page of every column shown, read side by side.
    [[nodiscard]] QCoro::Task<void> readEveryFirstPage();
    void setBoard(GroupBoardState next);
    void queueCacheWrite();
    void queueFollow();
    [[nodiscard]] QCoro::Task<void> follow();

    GroupBoardKey _key;
    GroupBoardCalls _calls;
    bool _cacheWriteQueued = false;
    // The newest move of each card in flight.
    QHash<QString, quint64> _latestMove;
    quint64 _moveTickets = 0;
    std::function<void()> _stopKeptMoves;
    std::function<void()> _stopTaskChanges;
    // A change heard that the columns have not read yet; a read of them under way.
    bool _followWanted = false;
    bool _followQueued = false;
    bool _following = false;
    AliveToken _alive;
};

// One holder per board while a view watches it. Built over the window's stages service, the task
// service's read by ids, the stages holder's setTaskStage and the signed-in owner's cache.
extern const FamilyProvider<GroupBoardNotifier, GroupBoardKey> groupBoardProvider;

} // namespace tolvik
