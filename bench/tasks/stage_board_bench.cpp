// A pipeline's stage board at scale: 8 columns holding 10,000 cards after paging (each column a
// keyed list that builds only the cards in view), in an offscreen 1600x900 window, fed by the
// board holder. Build in Release to mean anything. Figures beside their targets:
//   first_paint_ms  <= 80   the board made over the loaded holder until its first frame
//   drag_frame_ms   <= 8    a dragged card leaving one column and entering the next, median of 60
//   move_ms         <= 4    a card moved through the holder (optimistic and answered) and the board
//                           redrawn, median of 60
//   board_mb        <= 40   heap the board adds over the empty window
//   read_cache_ms   <= 40   readBoardCache of 2,400 tasks (the parse runs on the CPU pool)
//   move_state_ms   <= 1    the holder's own state change for a move (optimistic and answered)
//   cached_board_ms <= 40   a new holder's cached 8x1,250 board read and in its state
#include "database/cache/app_databases_path.h"
#include "database/cache/user_key_value_cache.h"
#include "database/sqlite_db.h"
#include "models/stage_board/board_columns.h"
#include "providers/stages/group_board_state.h"
#include "services/auth_http/dio_service.h"
#include "services/stages/stages_service.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/stages/stage_board.h"
#include "widgets/tasks/row/task_drag.h"

#include "bench_memory.h"
#include "bench_support.h"
#include "bench_timing.h"

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int kStageBoardBenchColumns = 8;
constexpr int kStageBoardBenchCards = 10000;
constexpr int kStageBoardBenchPage = 250;

tolvik::StageGroup stageBoardBenchGroup()
{
    tolvik::StageGroup group;
    group.id = QStringLiteral("group-1");
    group.teamId = QStringLiteral("team-1");
    group.key = QStringLiteral("delivery");
    group.name = QStringLiteral("Delivery");
    group.appliesTo = {QStringLiteral("task")};
    for (int i = 0; i < kStageBoardBenchColumns; ++i)
        group.stages.append({QStringLiteral("stage-%1").arg(i), QStringLiteral("Stage %1").arg(i + 1)});
    group.terminalStages = {QStringLiteral("stage-7")};
    return group;
}

tolvik::Task stageBoardBenchTask(int n)
{
    tolvik::TaskData task;
    task.id = QStringLiteral("task-%1").arg(n, 5, 10, QLatin1Char('0'));
    task.title = QStringLiteral("Prepare the quarterly %1 %2")
                     .arg(n % 2 ? QStringLiteral("report") : QStringLiteral("budget"))
                     .arg(n % 977);
    task.description = QStringLiteral("See [the notes](https://example.com/%1) and `draft` %1").arg(n);
    task.createdBy = QStringLiteral("user-1");
    task.createdAt = tolvik::Instant::fromSeconds(1767225600 + n);
    task.updatedAt = task.createdAt;
    task.priority = tolvik::TaskPriority(n % 5);
    task.status = tolvik::TaskStatus(n % 4);
    task.teamId = QStringLiteral("team-1");
    return tolvik::Task(std::move(task));
}

// The cards of a stage: every task whose number falls in it, in number order.
const QList<tolvik::Task>& stageBoardBenchTasks()
{
    static const QList<tolvik::Task> tasks = [] {
        QList<tolvik::Task> all;
        all.reserve(kStageBoardBenchCards);
        for (int n = 0; n < kStageBoardBenchCards; ++n)
            all.append(stageBoardBenchTask(n));
        return all;
    }();
    return tasks;
}

// The holder's calls answered at once from memory: pages of 250 per stage, tasks by id, every
// stage change accepted.
tolvik::GroupBoardCalls stageBoardBenchCalls()
{
    tolvik::GroupBoardCalls calls;
    calls.page = [](QString stage, std::optional<QString> cursor) -> QCoro::Task<tolvik::StageBoardPage> {
        const int column = stage.mid(6).toInt();
        const int offset = cursor ? cursor->toInt() : 0;
        const int perColumn = kStageBoardBenchCards / kStageBoardBenchColumns;
        tolvik::StageBoardPage page;
        for (int i = offset; i < std::min(offset + kStageBoardBenchPage, perColumn); ++i)
            page.items.append({QStringLiteral("task"), stageBoardBenchTasks()[column * perColumn + i]->id, stage, false});
        if (offset + kStageBoardBenchPage < perColumn)
            page.nextCursor = QString::number(offset + kStageBoardBenchPage);
        co_return page;
    };
    calls.tasksByIds = [](QStringList ids) -> QCoro::Task<std::optional<QList<tolvik::Task>>> {
        QList<tolvik::Task> found;
        found.reserve(ids.size());
        for (const QString& id : ids)
            found.append(stageBoardBenchTasks()[id.mid(5).toInt()]);
        co_return found;
    };
    calls.setStage = [](QString, QString) -> QCoro::Task<std::optional<tolvik::StageSetResult>> {
        co_return tolvik::StageSetResult{std::nullopt, QStringLiteral("in_progress")};
    };
    return calls;
}

tolvik::StageBoardInputs stageBoardBenchInputs(const tolvik::GroupBoardNotifier& holder)
{
    tolvik::StageBoardInputs inputs;
    inputs.group = holder.key().group();
    const tolvik::GroupBoardState& state = holder.state();
    for (const tolvik::StageColumn<tolvik::Task>& column : state.columns) {
        inputs.columns.insert(column.stage, column.cards);
        inputs.columnStates.insert(column.stage, {state.cursors.contains(column.stage), false, false});
    }
    inputs.highlighted = state.failed;
    return inputs;
}

void stageBoardBenchPaint(QWidget& view, QImage& frame)
{
    QApplication::processEvents();
    view.render(&frame);
}

void BM_StageBoard8x1250(benchmark::State& state)
{
    tolvik::GroupBoardNotifier holder(tolvik::GroupBoardKey(stageBoardBenchGroup(), false, std::nullopt),
                                      stageBoardBenchCalls());
    QCoro::waitFor(holder.load());
    for (const tolvik::StageDefinition& stage : holder.key().group().stages)
        while (holder.state().cursors.contains(stage.key))
            QCoro::waitFor(holder.loadMore(stage.key));
    qsizetype cards = 0;
    for (const tolvik::StageColumn<tolvik::Task>& column : holder.state().columns)
        cards += column.cards.size();
    if (cards != kStageBoardBenchCards) {
        state.SkipWithError("the pages did not hold every card");
        return;
    }
    QImage frame(QSize(1600, 900), QImage::Format_ARGB32_Premultiplied);

    const double heapBefore = tolvik::bench::heapInUseMb();
    auto start = std::chrono::steady_clock::now();
    auto board = std::make_unique<tolvik::StageBoard>();
    board->resize(1600, 900);
    board->setInputs(stageBoardBenchInputs(holder));
    board->show();
    stageBoardBenchPaint(*board, frame);
    const double firstPaintMs = tolvik::bench::msSince(start);
    const double boardMb = tolvik::bench::heapInUseMb() - heapBefore;

    const tolvik::StageGroup& group = holder.key().group();
    const std::unique_ptr<QMimeData> payload(tolvik::taskDragMimeData(stageBoardBenchTasks()[1]->id));
    std::vector<double> dragFrames;
    std::vector<double> moveFrames;
    std::vector<double> stateFrames;
    QObject::connect(board.get(), &tolvik::StageBoard::moveRequested, board.get(),
                     [&](const tolvik::Task& task, const QString& from, const QString& to) {
                         QCoro::waitFor(holder.move(task->id, from, to));
                     });
    for (auto _ : state) {
        dragFrames.clear();
        moveFrames.clear();
        stateFrames.clear();
        for (int i = 0; i < 60; ++i) {
            QWidget* from = board->columnWidget(group.stages[i % kStageBoardBenchColumns].key);
            QWidget* to = board->columnWidget(group.stages[(i + 1) % kStageBoardBenchColumns].key);
            start = std::chrono::steady_clock::now();
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(from, &leave);
            QDragEnterEvent enter(QPoint(20, 200), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(to, &enter);
            QDragMoveEvent move(QPoint(24, 210), Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(to, &move);
            stageBoardBenchPaint(*board, frame);
            dragFrames.push_back(tolvik::bench::msSince(start));
        }
        // One card back and forth between the first two stages: the holder's two changes, then
        // the board rebuilt from its state and painted.
        const QString id = holder.state().columns[0].cards.first()->id;
        for (int i = 0; i < 60; ++i) {
            const QString from = group.stages[i % 2].key;
            const QString to = group.stages[(i + 1) % 2].key;
            start = std::chrono::steady_clock::now();
            QCoro::Task<bool> moving = holder.move(id, from, to);
            if (!moving.isReady())
                QCoro::waitFor(std::move(moving));
            stateFrames.push_back(tolvik::bench::msSince(start));
            board->setInputs(stageBoardBenchInputs(holder));
            stageBoardBenchPaint(*board, frame);
            moveFrames.push_back(tolvik::bench::msSince(start));
        }
    }
    const double dragMs = tolvik::bench::medianOf(dragFrames);
    const double moveMs = tolvik::bench::medianOf(moveFrames);
    state.counters["first_paint_ms"] = firstPaintMs;
    state.counters["first_paint_target_ms"] = 80;
    state.counters["drag_frame_ms"] = dragMs;
    state.counters["drag_frame_target_ms"] = 8;
    state.counters["move_ms"] = moveMs;
    state.counters["move_target_ms"] = 4;
    const double moveStateMs = tolvik::bench::medianOf(stateFrames);
    state.counters["move_state_ms"] = moveStateMs;
    state.counters["move_state_target_ms"] = 1;
    state.counters["board_mb"] = boardMb;
    state.counters["board_target_mb"] = 40;
    const bool ok = firstPaintMs <= 80 && dragMs <= 8 && moveMs <= 4 && moveStateMs <= 1 && boardMb <= 40;
    state.SetLabel(ok ? "all within target" : "OVER a target");
}
BENCHMARK(BM_StageBoard8x1250)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StageBoardReadCache2400(benchmark::State& state)
{
    QTemporaryDir folder;
    tolvik::setAppDatabasesPathForTesting(folder.path());
    {
        tolvik::UserKeyValueCache cache(QStringLiteral("user-1"), tolvik::Clock::instance());
        tolvik::StagesService service(std::make_shared<tolvik::DioService>(tolvik::DioService::defaultOptions(), nullptr,
                                                                           tolvik::DioTokens::none()),
                                      [] { return std::optional<QString>(); },
                                      &cache);
        const tolvik::StageGroup group = stageBoardBenchGroup();
        tolvik::TaskColumns columns = tolvik::emptyColumns(group);
        for (int n = 0; n < 2400; ++n)
            columns[n % kStageBoardBenchColumns].cards.append(stageBoardBenchTasks()[n]);
        const QString key = tolvik::StagesService::boardCacheKey("user-1", "team-1", "delivery", false, std::nullopt);
        QCoro::waitFor(service.writeBoardCache(key, columns));
        double totalMs = 0;
        qsizetype read = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const std::optional<tolvik::TaskColumns> back = QCoro::waitFor(service.readBoardCache(key));
            totalMs += tolvik::bench::msSince(start);
            read = 0;
            if (back)
                for (const tolvik::StageColumn<tolvik::Task>& column : *back)
                    read += column.cards.size();
        }
        if (read != 2400)
            state.SkipWithError("the cached board did not read back");
        // For comparison, without a target: the same text read from this thread (its columns
        // still side by side on the pool), and the single-object form kept before.
        const std::optional<QString> text = QCoro::waitFor(cache.read(key));
        const auto readStart = std::chrono::steady_clock::now();
        const std::optional<tolvik::TaskColumns> inline_ = tolvik::boardColumnsFromCacheText(text.value_or(QString()));
        state.counters["read_here_ms"] = tolvik::bench::msSince(readStart);
        tolvik::Json single = tolvik::Json::object();
        for (const tolvik::StageColumn<tolvik::Task>& column : columns) {
            tolvik::Json cards = tolvik::Json::array();
            for (const tolvik::Task& task : column.cards)
                cards.push_back(task.toJson());
            single[column.stage.toStdString()] = std::move(cards);
        }
        const QString singleText = tolvik::toJsonString(single);
        const auto singleStart = std::chrono::steady_clock::now();
        const std::optional<tolvik::TaskColumns> old = tolvik::boardColumnsFromCacheText(singleText);
        state.counters["single_object_form_ms"] = tolvik::bench::msSince(singleStart);
        state.counters["text_kb"] = double(text.value_or(QString()).size()) / 1024.0;
        benchmark::DoNotOptimize(inline_);
        benchmark::DoNotOptimize(old);
        const double ms = totalMs / double(state.iterations());
        state.counters["read_cache_ms"] = ms;
        state.counters["read_cache_target_ms"] = 40;
        state.SetLabel(ms <= 40 ? "within target" : "OVER the target");
        QCoro::waitFor(cache.close());
    }
    tolvik::setAppDatabasesPathForTesting(QString());
}
BENCHMARK(BM_StageBoardReadCache2400)->Unit(benchmark::kMillisecond)->Iterations(5);

// A board opened again: the cached 8x1,250 columns go into the new holder's state before any page
// answers (the pages here never do). The text parses on the CPU pool, not on this thread.
void BM_StageBoardCachedBoard8x1250(benchmark::State& state)
{
    QTemporaryDir folder;
    tolvik::setAppDatabasesPathForTesting(folder.path());
    {
        tolvik::UserKeyValueCache cache(QStringLiteral("user-1"), tolvik::Clock::instance());
        tolvik::StagesService service(std::make_shared<tolvik::DioService>(tolvik::DioService::defaultOptions(), nullptr,
                                                                           tolvik::DioTokens::none()),
                                      [] { return std::optional<QString>(); },
                                      &cache);
        const tolvik::StageGroup group = stageBoardBenchGroup();
        tolvik::TaskColumns columns = tolvik::emptyColumns(group);
        for (int n = 0; n < kStageBoardBenchCards; ++n)
            columns[n * kStageBoardBenchColumns / kStageBoardBenchCards].cards.append(stageBoardBenchTasks()[n]);
        const QString key = tolvik::StagesService::boardCacheKey("user-1", "team-1", "delivery", false, std::nullopt);
        QCoro::waitFor(service.writeBoardCache(key, columns));
        std::vector<double> times;
        bool whole = true;
        for (auto _ : state) {
            std::vector<tolvik::Completer<tolvik::StageBoardPage>> silent;
            tolvik::GroupBoardCalls calls;
            calls.page = [&silent](QString, std::optional<QString>) -> QCoro::Task<tolvik::StageBoardPage> {
                silent.emplace_back();
                tolvik::Completer<tolvik::StageBoardPage> page = silent.back();
                co_return co_await page.task();
            };
            calls.readCache = [&service, key] { return service.readBoardCache(key); };
            const auto start = std::chrono::steady_clock::now();
            auto holder = std::make_unique<tolvik::GroupBoardNotifier>(
                tolvik::GroupBoardKey(group, false, std::nullopt), std::move(calls));
            QCoro::Task<void> loading = holder->load();
            QDeadlineTimer limit(10000);
            qsizetype cards = 0;
            // This thread sleeps until an event comes, as the app's does: spinning here would take a
            // core from the pool that parses the text, and a machine of two cores has one to spare.
            QTimer wake;
            wake.start(5);
            while (cards < kStageBoardBenchCards && !limit.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                cards = 0;
                for (const tolvik::StageColumn<tolvik::Task>& column : holder->state().columns)
                    cards += column.cards.size();
            }
            times.push_back(tolvik::bench::msSince(start));
            whole = whole && cards == kStageBoardBenchCards;
            holder->dispose();
            for (tolvik::Completer<tolvik::StageBoardPage>& page : silent)
                page.complete(tolvik::StageBoardPage{});
            QCoro::waitFor(std::move(loading));
        }
        if (!whole)
            state.SkipWithError("the cached board did not reach the state");
        const double ms = tolvik::bench::medianOf(times);
        state.counters["cached_board_ms"] = ms;
        state.counters["cached_board_target_ms"] = 40;
        state.SetLabel(ms <= 40 ? "within target" : "OVER the target");
        QCoro::waitFor(cache.close());
    }
    tolvik::setAppDatabasesPathForTesting(QString());
}
BENCHMARK(BM_StageBoardCachedBoard8x1250)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    const int status = tolvik::bench::runThemedBenchmarks(argc, argv);
    tolvik::SqliteDb::shutdownAll(QDeadlineTimer(5000));
    return status;
}
