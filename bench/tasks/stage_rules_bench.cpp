// The stage rules and snapshots at scale. Counters print each figure beside its target:
// - reading the records (SubjectStage with its StageGroup) of 10,000 cached task-stage lists
//   (3 places each, five-stage pipelines) from their parsed JSON: <= 150 ms. For comparison, without
//   a target: the same lists from their JSON text (the JSON parse is most of it), and through the
//   account's snapshot cache (one prefix listing on its own thread, then parse and read); a view
//   reads one task's list at a time, about 1/10,000 of these;
// - moveCard between two of 8 columns of 1,250 tasks: <= 1 ms;
// - inBoardOrder of 8 columns' ids (1,250 each) over a map of the 10,000 tasks: <= 1 ms.
#include "bench_verdicts.h"
#include "database/cache/app_databases_path.h"
#include "database/cache/user_key_value_cache.h"
#include "database/sqlite_db.h"
#include "models/stage_board/board_columns.h"
#include "models/stages/subject_stage.h"
#include "services/stages/stages_service.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <chrono>

namespace {

constexpr int kStageBenchLists = 10000;
constexpr int kStageBenchColumns = 8;
constexpr int kStageBenchPerColumn = 1250;

tolvik::StageGroup stageBenchGroup(int n)
{
    tolvik::StageGroup group;
    group.id = QStringLiteral("group-%1").arg(n);
    group.teamId = QStringLiteral("team-1");
    group.key = QStringLiteral("pipeline-%1").arg(n);
    group.name = QStringLiteral("Pipeline %1").arg(n);
    group.appliesTo = {QStringLiteral("task")};
    for (const char* stage : {"plan", "build", "review", "shipped", "dropped"})
        group.stages.append({QString::fromLatin1(stage), QString::fromLatin1(stage).toUpper()});
    group.terminalStages = {QStringLiteral("shipped"), QStringLiteral("dropped")};
    return group;
}

const QList<QString>& stageBenchCachedTexts()
{
    static const QList<QString> texts = [] {
        QList<QString> out;
        out.reserve(kStageBenchLists);
        const tolvik::StageGroup groups[] = {stageBenchGroup(1), stageBenchGroup(2), stageBenchGroup(3)};
        for (int i = 0; i < kStageBenchLists; ++i) {
            QList<tolvik::SubjectStage> places;
            for (const tolvik::StageGroup& group : groups) {
                places.append(tolvik::SubjectStage{group, QStringLiteral("review"),
                                                   tolvik::Instant::fromSeconds(1767225600 + i), false,
                                                   {QStringLiteral("plan"), QStringLiteral("review")}});
            }
            out.append(tolvik::toJsonString(tolvik::subjectStagesToJson(places)));
        }
        return out;
    }();
    return texts;
}

void stageBenchReport(benchmark::State& state, double totalMs, double targetMs)
{
    const double ms = totalMs / double(state.iterations());
    state.counters["ms"] = ms;
    state.counters["target_ms"] = targetMs;
    if (ms > targetMs)
        state.counters["over_target"] = 1;
}

void BM_StageCachedListsRead10k(benchmark::State& state)
{
    QList<tolvik::Json> parsed;
    parsed.reserve(kStageBenchLists);
    for (const QString& text : stageBenchCachedTexts())
        parsed.append(tolvik::parseJson(text).value_or(tolvik::Json()));
    double totalMs = 0;
    qsizetype places = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        places = 0;
        for (const tolvik::Json& list : parsed) {
            const std::optional<QList<tolvik::SubjectStage>> read = tolvik::subjectStagesFromCache(list);
            places += read ? read->size() : 0;
            benchmark::DoNotOptimize(read);
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (places != qsizetype(kStageBenchLists) * 3)
        state.SkipWithError("a cached list did not read");
    state.counters["places"] = double(places);
    stageBenchReport(state, totalMs, 150);
}
BENCHMARK(BM_StageCachedListsRead10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StageCachedListsFromText10k(benchmark::State& state)
{
    const QList<QString>& texts = stageBenchCachedTexts();
    double totalMs = 0;
    qsizetype places = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        places = 0;
        for (const QString& text : texts) {
            const std::optional<QList<tolvik::SubjectStage>> read =
                tolvik::subjectStagesFromCache(tolvik::parseJson(text).value_or(tolvik::Json()));
            places += read ? read->size() : 0;
            benchmark::DoNotOptimize(read);
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (places != qsizetype(kStageBenchLists) * 3)
        state.SkipWithError("a cached list did not read");
    state.counters["ms"] = totalMs / double(state.iterations());
}
BENCHMARK(BM_StageCachedListsFromText10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StageCachedListsThroughTheSnapshotCache10k(benchmark::State& state)
{
    QTemporaryDir folder;
    tolvik::setAppDatabasesPathForTesting(folder.path());
    {
        tolvik::UserKeyValueCache cache(QStringLiteral("user-1"), tolvik::Clock::instance());
        const QList<QString>& texts = stageBenchCachedTexts();
        for (int i = 0; i < texts.size(); ++i)
            QCoro::waitFor(cache.write(tolvik::StagesService::taskStagesCacheKey("user-1", QString::number(i)), texts[i]));
        const QString prefix = tolvik::StagesService::taskStagesCacheKey("user-1", QString());
        double totalMs = 0;
        qsizetype places = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            places = 0;
            const QList<tolvik::UserKeyValueEntry> entries = QCoro::waitFor(cache.entriesWithPrefix(prefix));
            for (const tolvik::UserKeyValueEntry& entry : entries) {
                const auto read = tolvik::subjectStagesFromCache(tolvik::parseJson(entry.text).value_or(tolvik::Json()));
                places += read ? read->size() : 0;
            }
            totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        if (places != qsizetype(kStageBenchLists) * 3)
            state.SkipWithError("a cached list did not read");
        state.counters["ms"] = totalMs / double(state.iterations());
        QCoro::waitFor(cache.close());
    }
    tolvik::setAppDatabasesPathForTesting(QString());
}
BENCHMARK(BM_StageCachedListsThroughTheSnapshotCache10k)->Unit(benchmark::kMillisecond)->Iterations(5);

struct StageBenchBoard
{
    tolvik::TaskColumns columns;
    QList<QStringList> ids;
    QHash<QString, tolvik::Task> byId;
};

const StageBenchBoard& stageBenchBoard()
{
    static const StageBenchBoard board = [] {
        StageBenchBoard out;
        for (int c = 0; c < kStageBenchColumns; ++c) {
            tolvik::StageColumn<tolvik::Task> column{QStringLiteral("stage-%1").arg(c), {}};
            QStringList ids;
            for (int i = 0; i < kStageBenchPerColumn; ++i) {
                tolvik::TaskData data;
                data.id = QStringLiteral("task-%1-%2").arg(c).arg(i);
                data.title = QStringLiteral("Card %1 of column %2").arg(i).arg(c);
                tolvik::Task task(std::move(data));
                ids.append(task->id);
                out.byId.insert(task->id, task);
                column.cards.append(task);
            }
            out.columns.append(std::move(column));
            out.ids.append(std::move(ids));
        }
        return out;
    }();
    return board;
}

void BM_StageMoveCard8x1250(benchmark::State& state)
{
    const StageBenchBoard& board = stageBenchBoard();
    // The last card of the fourth column to the top of the fifth: both lists are walked whole.
    const QString card = board.ids[3].last();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tolvik::TaskColumns moved = tolvik::moveCard(board.columns, card, QStringLiteral("stage-3"), QStringLiteral("stage-4"));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (moved[4].cards.first()->id != card)
            state.SkipWithError("the card did not move");
        benchmark::DoNotOptimize(moved);
    }
    stageBenchReport(state, totalMs, 1);
}
BENCHMARK(BM_StageMoveCard8x1250)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_StageInBoardOrder8x1250(benchmark::State& state)
{
    const StageBenchBoard& board = stageBenchBoard();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qsizetype placed = 0;
        for (const QStringList& ids : board.ids) {
            QList<tolvik::Task> column = tolvik::inBoardOrder(ids, board.byId);
            placed += column.size();
            benchmark::DoNotOptimize(column);
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (placed != kStageBenchColumns * kStageBenchPerColumn)
            state.SkipWithError("a card was lost");
    }
    stageBenchReport(state, totalMs, 1);
}
BENCHMARK(BM_StageInBoardOrder8x1250)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int verdict = tolvik::bench::benchVerdictMain(argc, argv);
    tolvik::SqliteDb::shutdownAll(QDeadlineTimer(5000));
    return verdict;
}
