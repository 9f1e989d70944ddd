// The Pulse page (the workspace's community feed) at a user's size, offscreen, wide. Build in
// Release to mean anything.
//
// first_paint: a new page whose feed's first page holds 1,000 entries (posts of every kind with
// tags and counts, one in four an update from outside), from its making until the stream and the
// reader of the first entry are painted, beside the same with 9 entries (the small case).
// Target: the large one takes at most 100 ms more (over_small_ms).
// scroll: the stream scrolled 40 px a frame, each frame laid out and painted. Target: worst_ms <= 16.
#include "bench_support.h"

#include "providers/community/community_actions.h"
#include "providers/community/community_feed.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/dashboard/pulse_screen.h"
#include "widgets/common/keyed_list.h"
#include "widgets/community/pulse_stream.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr char kPulseScreenBenchTeam[] = "t-acme";
constexpr tolvik::Instant kPulseScreenBenchNow = tolvik::Instant::fromSeconds(1798794000);

QList<tolvik::PulseEntry> pulseScreenBenchEntries(int count)
{
    QList<tolvik::PulseEntry> out;
    out.reserve(count);
    const tolvik::CommunityPostType types[] = {tolvik::CommunityPostType::discussion, tolvik::CommunityPostType::bounty,
                                               tolvik::CommunityPostType::announcement, tolvik::CommunityPostType::project};
    for (int i = 0; i < count; ++i) {
        const tolvik::Instant at = kPulseScreenBenchNow.plusMillis(-qint64(i) * 7 * 60'000);
        if (i % 4 == 3) {
            tolvik::PulseEntry entry;
            entry.id = QStringLiteral("update:%1").arg(i);
            entry.kind = tolvik::PulseKind::market;
            entry.at = at;
            tolvik::PulseUpdate update;
            update.messageId = QStringLiteral("m-%1").arg(i);
            update.roomId = QStringLiteral("r-product");
            update.roomName = QStringLiteral("Product");
            update.sourceName = QStringLiteral("Digest");
            update.title = QStringLiteral("Three teams moved to weekly planning, part %1").arg(i);
            update.summary = QStringLiteral("A short read on what changed after a month of weekly cycles, and what did not.");
            update.url = QStringLiteral("https://example.com/digest");
            update.replies = i % 5;
            entry.update = update;
            out.append(entry);
            continue;
        }
        tolvik::CommunityPost post;
        post.id = QStringLiteral("p-%1").arg(i);
        post.userId = QStringLiteral("u-%1").arg(i % 17);
        post.postType = types[i % 4];
        post.title = QStringLiteral("A post of the workspace about the release, number %1").arg(i);
        post.body = QStringLiteral("Pricing, the onboarding checklist and the help pages all ship together. Thanks to "
                                   "everyone who tested the flows last week; the notes are in the launch room.");
        post.authorDisplayName = QStringLiteral("Person %1").arg(i % 17);
        post.createdAt = at;
        post.updatedAt = at;
        post.teamId = i % 9 == 0 ? QStringLiteral("g-design") : QString::fromLatin1(kPulseScreenBenchTeam);
        post.tags = {QStringLiteral("launch"), QStringLiteral("pricing")};
        post.likeCount = i % 13;
        post.commentCount = i % 6;
        post.boostCount = i % 4;
        post.isLikedByMe = i % 5 == 0;
        if (post.postType == tolvik::CommunityPostType::bounty) {
            post.bountyCurrency = QStringLiteral("influence");
            post.bountyAmount = 25;
            post.bountyStatus = tolvik::BountyStatus::open;
        }
        tolvik::PulseEntry entry = tolvik::PulseEntry::forPost(post);
        entry.kind = tolvik::PulseKind::company;
        out.append(entry);
    }
    return out;
}

// A window's state in Acme, with its audiences and gamification on.
struct PulseScreenBenchWorld
{
    PulseScreenBenchWorld()
    {
        tolvik::CommunityWorkspace workspace;
        workspace.name = QStringLiteral("Acme");
        workspace.personal = false;
        workspace.teamId = QString::fromLatin1(kPulseScreenBenchTeam);
        const QList<tolvik::PostAudience> audiences{{QString::fromLatin1(kPulseScreenBenchTeam), QStringLiteral("Acme"),
                                                     QStringLiteral("Everyone in Acme can read this"), std::nullopt}};
        state = std::make_unique<tolvik::StateContainer>(
            root, std::vector<tolvik::ProviderOverride>{
                      tolvik::ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-ada"))),
                      tolvik::isGamificationAvailableProvider.overrideWithValue(true),
                      tolvik::communityWorkspaceProvider.overrideWithValue(workspace),
                      tolvik::pulseAudiencesProvider.overrideWithValue(audiences),
                  });
    }
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> state;
};

bool pulseScreenBenchShown(const tolvik::PulseScreen& screen, const QString& firstId)
{
    const tolvik::PulseStreamList* stream = screen.stream();
    return stream && stream->list()->liveRowCount() > 0 && screen.shownId() == firstId;
}

struct PulseScreenBenchOpen
{
    PulseScreenBenchWorld world;
    std::unique_ptr<tolvik::PulseScreen> screen;
};

// Makes the page over `entries` and waits until its stream and reader are painted; the time that took.
double pulseScreenBenchOpen(PulseScreenBenchOpen& open, const QList<tolvik::PulseEntry>& entries)
{
    const auto start = std::chrono::steady_clock::now();
    open.screen = std::make_unique<tolvik::PulseScreen>(*open.world.state, QString());
    open.screen->setFixedNowForFixtures(kPulseScreenBenchNow);
    open.screen->resize(1200, 800);
    open.screen->show();
    open.world.state->read(tolvik::communityFeedProvider(QString::fromLatin1(kPulseScreenBenchTeam)))
        .showFirstPage({entries, QStringLiteral("next")});
    while (!pulseScreenBenchShown(*open.screen, entries.first().id))
        QApplication::processEvents();
    tolvik::bench::settleAndPaint(open.screen.get());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void pulseScreenBenchFirstPaint(benchmark::State& state)
{
    const QList<tolvik::PulseEntry> small = pulseScreenBenchEntries(9);
    const QList<tolvik::PulseEntry> large = pulseScreenBenchEntries(1000);
    std::vector<double> smallMs, largeMs;
    for (auto _ : state) {
        {
            PulseScreenBenchOpen open;
            smallMs.push_back(pulseScreenBenchOpen(open, small));
        }
        {
            PulseScreenBenchOpen open;
            largeMs.push_back(pulseScreenBenchOpen(open, large));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(smallMs.begin(), smallMs.end());
    std::sort(largeMs.begin(), largeMs.end());
    state.counters["small_ms"] = smallMs[smallMs.size() / 2];
    state.counters["large_ms"] = largeMs[largeMs.size() / 2];
    state.counters["over_small_ms"] = largeMs[largeMs.size() / 2] - smallMs[smallMs.size() / 2];
}
BENCHMARK(pulseScreenBenchFirstPaint)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

void pulseScreenBenchScroll(benchmark::State& state)
{
    PulseScreenBenchOpen open;
    pulseScreenBenchOpen(open, pulseScreenBenchEntries(1000));
    tolvik::KeyedList* list = open.screen->stream()->list();
    QScrollBar* bar = list->verticalScrollBar();
    int step = 40;
    std::vector<double> frames;
    for (auto _ : state) {
        // Back up before the tail would ask for the next page.
        if (bar->value() + step > bar->maximum() - 2000 || bar->value() + step < 0)
            step = -step;
        frames.push_back(tolvik::bench::scrollFrame(list, bar->value() + step));
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["live_rows"] = list->liveRowCount();
    state.counters["created_rows"] = list->createdRowCount();
}
BENCHMARK(pulseScreenBenchScroll)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    tolvik::bench::benchTarget("pulseScreenBenchFirstPaint", "over_small_ms", 100, "ms");
    tolvik::bench::benchTarget("pulseScreenBenchScroll", "worst_ms", 16, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
