// The post reader's comments. Build in Release to mean anything.
//
// bind: a post with 1,000 comments (every fifth a reply one level deep, as pages of 50 bring them)
// bound to the reader's list and shown. Target: bind_ms <= 50, with only the rows in view made.
// reload: the realtime reload that changes 10 of them. Target: reload_ms <= 10, rebuilding only
// the changed rows that are made (rebuilt_rows <= 10 plus the heading and the end rows).
#include "bench_main.h"
#include "bench_timing.h"
#include "providers/community/community_actions.h"
#include "providers/community/community_feed.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/community/community_post_comments.h"
#include "screens/community/community_post_reader.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kCommentsBenchCount = 1000;

QList<tolvik::CommunityComment> commentsBenchList(int changed)
{
    QList<tolvik::CommunityComment> out;
    out.reserve(kCommentsBenchCount);
    QString parent;
    for (int i = 0; i < kCommentsBenchCount; ++i) {
        tolvik::CommunityComment comment;
        comment.id = QStringLiteral("c%1").arg(i);
        comment.userId = QStringLiteral("u%1").arg(i % 13);
        comment.authorDisplayName = QStringLiteral("Person %1").arg(i % 13);
        comment.body = QStringLiteral("A comment about as long as most of them are, number %1.").arg(i);
        if (i % 5 == 0)
            parent = comment.id;
        else if (i % 5 == 4)
            comment.parentCommentId = parent;
        if (i < changed)
            comment.body += QStringLiteral(" (edited)");
        out.append(comment);
    }
    return out;
}

struct CommentsBenchWindow
{
    CommentsBenchWindow()
    {
        scope = std::make_unique<tolvik::StateContainer>(
            root, std::vector<tolvik::ProviderOverride>{
                      tolvik::ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u1"))),
                      tolvik::isGamificationAvailableProvider.overrideWithValue(true),
                  });
        tolvik::CommunityPost post;
        post.id = QStringLiteral("p1");
        post.userId = QStringLiteral("u2");
        post.title = QStringLiteral("A busy post");
        post.commentCount = kCommentsBenchCount;
        reader = std::make_unique<tolvik::CommunityPostReader>(*scope, post, QStringLiteral("t1"));
        reader->resize(900, 800);
        reader->setAttribute(Qt::WA_DontShowOnScreen);
        reader->show();
        QCoreApplication::processEvents();
    }
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> scope;
    std::unique_ptr<tolvik::CommunityPostReader> reader;
};

void BM_CommunityCommentsBindAndReload(benchmark::State& state)
{
    const QList<tolvik::CommunityComment> first = commentsBenchList(0);
    const QList<tolvik::CommunityComment> changed = commentsBenchList(10);
    std::vector<double> binds;
    std::vector<double> reloads;
    int live = 0;
    int rebuilt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CommentsBenchWindow window;
        state.ResumeTiming();
        tolvik::CommunityPostComments* comments = window.reader->comments();
        auto start = std::chrono::steady_clock::now();
        comments->showFirstPage(first, QStringLiteral("more"));
        QCoreApplication::processEvents();
        binds.push_back(tolvik::bench::msSince(start));
        live = window.reader->list()->liveRowCount();
        const int before = comments->rowsMade();
        start = std::chrono::steady_clock::now();
        comments->showFirstPage(changed, QStringLiteral("more"));
        QCoreApplication::processEvents();
        reloads.push_back(tolvik::bench::msSince(start));
        rebuilt = comments->rowsMade() - before;
        state.PauseTiming();
        window.reader.reset();
        state.ResumeTiming();
    }
    std::sort(binds.begin(), binds.end());
    std::sort(reloads.begin(), reloads.end());
    state.counters["bind_ms"] = binds[binds.size() / 2];
    state.counters["reload_ms"] = reloads[reloads.size() / 2];
    state.counters["live_rows"] = live;
    state.counters["rebuilt_rows"] = rebuilt;
}
BENCHMARK(BM_CommunityCommentsBindAndReload)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("BM_CommunityCommentsBindAndReload", "bind_ms", 50, "ms");
    tolvik::bench::benchTarget("BM_CommunityCommentsBindAndReload", "reload_ms", 10, "ms");
    tolvik::bench::benchTarget("BM_CommunityCommentsBindAndReload", "rebuilt_rows", 13, "rows");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
