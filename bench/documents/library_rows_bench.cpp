// The rules the library sidebar runs over every page row. Build in Release to mean anything.
//
// filters: matchesLibraryFilters under a strict filter (status, access, label and kind) and
// presumedAccessLevel, over 10,000 page rows. Target: rules_ms <= 2 (worst of the runs).
// paint: the 60 rows on show of a 10,000-row sidebar list (LibraryRowView in a KeyedList) painted
// into an image, half of them labelled, pinned or drafts. Target: paint_ms <= 8 (worst of the runs).
// meetings: the library's meetings view over 1,000 meeting nodes (every source) and 50 recordings on
// this device, its levels already loaded. Targets: first_layout_ms < 30 (made, shown and laid out),
// filter_ms < 10 (a source pill picked until its rows show), rows_bound 1 (one more node told binds
// one row, the others are left alone).
#include "bench_support.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_view.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "screens/meetings/library_meetings_view.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/library/library_row_view.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <QImage>
#include <QList>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kLibraryRowsBenchRows = 10000;

QList<tolvik::LibraryDocNode> libraryRowsBenchRows()
{
    QList<tolvik::LibraryDocNode> rows;
    rows.reserve(kLibraryRowsBenchRows);
    for (int i = 0; i < kLibraryRowsBenchRows; ++i) {
        tolvik::LibraryDocNode row;
        row.id = QStringLiteral("page-%1").arg(i);
        row.title = QStringLiteral("Page %1").arg(i);
        row.kind = i % 7 == 0 ? std::optional<QString>(QStringLiteral("collection"))
                   : i % 3 == 0 ? std::optional<QString>(QStringLiteral("process"))
                                : std::nullopt;
        row.label = i % 4 ? std::optional<QString>(i % 2 ? QStringLiteral("Finance") : QStringLiteral("ops")) : std::nullopt;
        row.status = i % 5 ? tolvik::DocumentStatus::draft : tolvik::DocumentStatus::published;
        row.visibility = i % 2 ? tolvik::DocumentVisibility::team : tolvik::DocumentVisibility::private_;
        row.ownerId = i % 3 ? std::optional<QString>(QStringLiteral("user-%1").arg(i % 11)) : std::nullopt;
        rows.append(row);
    }
    return rows;
}

void libraryRowsBenchRules(benchmark::State& state)
{
    const QList<tolvik::LibraryDocNode> rows = libraryRowsBenchRows();
    tolvik::LibraryFilters filters;
    filters.status = tolvik::LibraryStatusFilter::draft;
    filters.access = tolvik::LibraryAccessFilter::team;
    filters.labels = {QStringLiteral("finance"), QStringLiteral("Legal")};
    filters = filters.withKind(false, QStringLiteral("process"));
    const std::optional<QString> user = QStringLiteral("user-3");
    double worstMs = 0;
    int passed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        passed = 0;
        int own = 0;
        for (const tolvik::LibraryDocNode& row : rows) {
            passed += tolvik::matchesLibraryFilters(row, filters) ? 1 : 0;
            own += tolvik::presumedAccessLevel(row, user) == tolvik::DocumentAccessLevel::private_ ? 1 : 0;
        }
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(passed);
        benchmark::DoNotOptimize(own);
    }
    if (passed == 0 || passed == kLibraryRowsBenchRows)
        state.SkipWithError("the filter should pass some rows and fail others");
    state.counters["rules_ms"] = worstMs;
    state.counters["passed"] = passed;
}
BENCHMARK(libraryRowsBenchRules)->Iterations(50)->Unit(benchmark::kMillisecond);

class LibraryRowsBenchDelegate final : public tolvik::KeyedListDelegate
{
public:
    explicit LibraryRowsBenchDelegate(const QList<tolvik::LibraryDocNode>& rows) : _rows(rows) {}
    QWidget* createRow(const QString&, QWidget* parent) override { return new tolvik::LibraryRowView(parent); }
    void bindRow(QWidget* row, const QString& key) override
    {
        const tolvik::LibraryDocNode& node = _rows[key.mid(4).toInt()];
        tolvik::LibraryRowInputs inputs;
        inputs.row.node = node;
        inputs.row.depth = node.isCollection() ? 0 : 1;
        inputs.hasMenu = true;
        inputs.showAccess = true;
        inputs.showProcessPill = true;
        inputs.acceptsDrop = true;
        static_cast<tolvik::LibraryRowView*>(row)->setInputs(std::move(inputs));
    }
    int estimateHeight(const QString&, int) const override { return tolvik::LibraryRowView::kDesktopHeight; }

private:
    const QList<tolvik::LibraryDocNode>& _rows;
};

void libraryRowsBenchPaint(benchmark::State& state)
{
    const QList<tolvik::LibraryDocNode> rows = libraryRowsBenchRows();
    QWidget window;
    window.resize(1200, 60 * tolvik::LibraryRowView::kDesktopHeight);
    auto* list = new tolvik::KeyedList(&window);
    list->setGeometry(0, 0, 280, 60 * tolvik::LibraryRowView::kDesktopHeight);
    list->setDelegate(std::make_unique<LibraryRowsBenchDelegate>(rows));
    QStringList keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        keys << QStringLiteral("doc:%1").arg(i);
    list->setKeys(keys);
    window.show();
    QCoreApplication::processEvents();
    list->scrollToKey(keys[5000], tolvik::KeyedList::ScrollAlignment::Top);
    QCoreApplication::processEvents();
    QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double worstMs = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        list->viewport()->render(&painter);
        painter.end();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const int shown = static_cast<int>(list->visibleKeys().size());
    if (shown < 60)
        state.SkipWithError("fewer than 60 rows on show");
    state.counters["paint_ms"] = worstMs;
    state.counters["rows_shown"] = shown;
}
BENCHMARK(libraryRowsBenchPaint)->Iterations(50)->Unit(benchmark::kMillisecond);

constexpr int kMeetingsBenchNodes = 1000;
constexpr int kMeetingsBenchOnDevice = 50;

// The meetings level as the server pages it, every node in one page, per source.
class MeetingsBenchLibrary final : public tolvik::LibraryTreeService
{
public:
    MeetingsBenchLibrary()
        : tolvik::LibraryTreeService(tolvik::BackendJsonClient::signedOut(), tolvik::Clock::instance())
    {
        static const char* const kSources[] = {"tolvik", "in_person", "upload", "zoom"};
        for (int i = 0; i < kMeetingsBenchNodes; ++i)
            meetings << node(i, QString::fromLatin1(kSources[i % 4]));
    }
    static tolvik::LibraryMeetingNode node(int i, const QString& source)
    {
        tolvik::LibraryMeetingNode node;
        node.id = tolvik::LibraryMeetingNode::nodeIdOf(QStringLiteral("s%1").arg(i));
        node.title = QStringLiteral("Meeting %1").arg(i);
        node.source = source;
        node.captureApp = source == u"zoom" ? std::optional<QString>(QStringLiteral("Zoom")) : std::nullopt;
        node.roomId = QStringLiteral("room-%1").arg(i % 17);
        node.workspaceName = QStringLiteral("Acme");
        node.startedAt = QStringLiteral("2026-12-%1T10:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        node.durationSeconds = 60 * (i % 90);
        node.analysisStatus = i % 11 == 0 ? std::optional<QString>(QStringLiteral("no_speech")) : std::nullopt;
        node.canDeleteForEveryone = i % 3 == 0;
        return node;
    }
    QCoro::Task<tolvik::LibraryPage> tree(tolvik::LibraryLens, int, std::optional<QString>, TreeQuery query) override
    {
        tolvik::LibraryPage page;
        for (const tolvik::LibraryMeetingNode& node : meetings)
            if (!query.meetingSource || node.source == *query.meetingSource
                || (*query.meetingSource == u"calls" && node.source != u"in_person" && node.source != u"upload"))
                page.items << tolvik::LibraryNodeRef(node);
        co_return page;
    }
    QList<tolvik::LibraryMeetingNode> meetings;
};

QList<tolvik::PendingCapture> meetingsBenchOnDevice()
{
    QList<tolvik::PendingCapture> captures;
    for (int i = 0; i < kMeetingsBenchOnDevice; ++i) {
        tolvik::PendingCapture capture;
        capture.recordingId = QStringLiteral("rec-%1").arg(i);
        capture.kind = i % 3 == 0 ? QStringLiteral("in_person") : QStringLiteral("call");
        capture.appName = QStringLiteral("Zoom");
        capture.stage = i % 2 ? tolvik::CaptureStage::held : tolvik::CaptureStage::pending;
        captures << capture;
    }
    return captures;
}

// A window's state with the library tree over the bench library, every filter's level loaded.
struct MeetingsBenchWindow
{
    MeetingsBenchWindow()
        : state(root, {tolvik::isMeetingCaptureAvailableProvider.overrideWithValue(true),
                       tolvik::libraryTreeProvider.overrideWith([this](tolvik::StateContainer&) {
                           tolvik::LibraryTreeDeps deps;
                           deps.userId = QStringLiteral("u1");
                           deps.teamId = QStringLiteral("t1");
                           deps.service = &library;
                           return std::make_unique<tolvik::LibraryTreeNotifier>(std::move(deps));
                       })})
    {
        for (const char* filter : {"all", "calls", "in_person", "upload"})
            load(QString::fromLatin1(filter));
    }
    void load(const QString& filter)
    {
        const QString key = tolvik::library_keys::meetingsLevelKey(filter);
        tolvik::spawn(state.read(tolvik::libraryTreeProvider).loadLevel(key, false), "bench meetings level");
        QElapsedTimer cap;
        cap.start();
        while (cap.elapsed() < 10'000) {
            const tolvik::TreeLevel* level = state.read(tolvik::libraryTreeProvider).state().levels.find(key);
            if (level && !level->loading && !level->items.isEmpty())
                break;
            QCoreApplication::processEvents();
        }
    }
    MeetingsBenchLibrary library;
    tolvik::StateContainer root;
    tolvik::StateContainer state;
};

void libraryRowsBenchMeetings(benchmark::State& state)
{
    MeetingsBenchWindow window;
    const QList<tolvik::PendingCapture> onDevice = meetingsBenchOnDevice();
    double firstLayoutMs = 0;
    double filterMs = 0;
    int rowsShown = 0;
    int rowsBound = -1;
    for (auto _ : state) {
        QWidget host;
        host.resize(900, 760);
        const auto start = std::chrono::steady_clock::now();
        auto* view = new tolvik::LibraryMeetingsView(window.state, &host);
        view->setOnDevice(onDevice);
        view->setGeometry(0, 0, 900, 760);
        host.show();
        QCoreApplication::processEvents();
        firstLayoutMs = std::max(firstLayoutMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        rowsShown = static_cast<int>(view->list()->visibleKeys().size());

        for (const char* filter : {"calls", "in_person", "upload", "all"}) {
            const auto picked = std::chrono::steady_clock::now();
            view->pickFilter(QString::fromLatin1(filter));
            QCoreApplication::processEvents();
            filterMs = std::max(filterMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - picked).count());
        }

        // One more node at the head of the level, with its place on show.
        view->list()->scrollToKey(tolvik::LibraryMeetingNode::nodeIdOf(QStringLiteral("s0")),
                                  tolvik::KeyedList::ScrollAlignment::Top);
        QCoreApplication::processEvents();
        const int before = view->rowsBound();
        window.library.meetings.prepend(MeetingsBenchLibrary::node(kMeetingsBenchNodes, QStringLiteral("tolvik")));
        window.load(QStringLiteral("all"));
        QCoreApplication::processEvents();
        rowsBound = view->rowsBound() - before;
        window.library.meetings.removeFirst();
        window.load(QStringLiteral("all"));
    }
    if (rowsShown < 10)
        state.SkipWithError("fewer than 10 rows on show");
    else if (rowsBound != 1)
        state.SkipWithError("one more node did not bind exactly one row");
    state.counters["first_layout_ms"] = firstLayoutMs;
    state.counters["filter_ms"] = filterMs;
    state.counters["rows_bound"] = rowsBound;
    state.counters["rows_shown"] = rowsShown;
}
BENCHMARK(libraryRowsBenchMeetings)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("libraryRowsBenchRules", "rules_ms", 2, "ms");
    tolvik::bench::benchTarget("libraryRowsBenchPaint", "paint_ms", 8, "ms");
    tolvik::bench::benchTarget("libraryRowsBenchMeetings", "first_layout_ms", 30, "ms");
    tolvik::bench::benchTarget("libraryRowsBenchMeetings", "filter_ms", 10, "ms");
    tolvik::bench::benchTarget("libraryRowsBenchMeetings", "rows_bound", 1, "rows");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
