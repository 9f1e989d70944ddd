#include "state_test_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <map>
#include <vector>

namespace tolvik::computed_test {

using state_test::Counter;
using state_test::CounterNotifier;

std::map<QString, int>& computeRuns()
{
    static std::map<QString, int> runs;
    return runs;
}

const Provider<ValueNotifier<int>> aProvider{"aProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};
const Provider<ValueNotifier<int>> bProvider{"bProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};
const Provider<ValueNotifier<bool>> useAProvider{"useAProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(true); }};

const Computed<int> sumProvider{"sumProvider", [](Watch& w) {
    ++computeRuns()["sum"];
    return w.watch(aProvider) + w.watch(bProvider);
}};

const Computed<bool> sumIsEvenProvider{"sumIsEvenProvider", [](Watch& w) {
    ++computeRuns()["even"];
    return w.watch(sumProvider) % 2 == 0;
}};

// A diamond: doubled depends on a; total on both a and doubled.
const Computed<int> doubledProvider{"doubledProvider", [](Watch& w) { return w.watch(aProvider) * 2; }};
const Computed<int> totalProvider{"totalProvider", [](Watch& w) {
    ++computeRuns()["total"];
    return w.watch(doubledProvider) + w.watch(aProvider);
}};

const Computed<int> pickedProvider{"pickedProvider", [](Watch& w) {
    ++computeRuns()["picked"];
    return w.watch(useAProvider) ? w.watch(aProvider) : w.watch(bProvider);
}};

const FamilyProvider<CounterNotifier, QString> roomProvider{"computedRoomProvider",
    [](StateContainer&, const QString& id) { return std::make_unique<CounterNotifier>(Counter{0, id}); }};
const Provider<ValueNotifier<QString>> selectedRoomProvider{"selectedRoomProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<QString>>(QStringLiteral("lobby")); }};
const Computed<QString> selectedRoomLabelProvider{"selectedRoomLabelProvider", [](Watch& w) {
    const Counter& room = w.watch(roomProvider(w.watch(selectedRoomProvider)));
    return QStringLiteral("%1:%2").arg(room.label).arg(room.count);
}};

extern const Computed<int> selfLoopProvider;
const Computed<int> selfLoopProvider{"selfLoopProvider", [](Watch& w) { return w.watch(selfLoopProvider) + 1; }};

class ComputedTest : public ::testing::Test
{
protected:
    void SetUp() override { computeRuns().clear(); }

    StateContainer window;
    QObject context;
};

TEST_F(ComputedTest, RecomputesOnSourceChangesAndNotifiesOnlyWhenTheResultDiffers)
{
    auto& even = window.read(sumIsEvenProvider);
    EXPECT_TRUE(even.state());
    std::vector<bool> seen;
    listen(even, &context, [&](bool v) { seen.push_back(v); });

    window.read(aProvider).setState(2); // sum 2: still even
    EXPECT_EQ(computeRuns()["even"], 2);
    EXPECT_TRUE(seen.empty());

    window.read(bProvider).setState(1); // sum 3: odd
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_EQ(window.read(sumProvider).state(), 3);

    window.read(bProvider).setState(1); // no change at all: nothing recomputes
    EXPECT_EQ(computeRuns()["even"], 3);
    EXPECT_EQ(&window.read(sumIsEvenProvider), &even);
}

// A widget's computed value can outlive the scope it reads (the widget is deleted later): a change
// of a source that lives on must not make it read the destroyed scope.
TEST_F(ComputedTest, AValueOutlivingItsScopeKeepsItsLastResultAndReadsNothingMore)
{
    int runs = 0;
    auto scope = std::make_unique<StateContainer>(window, std::vector<ProviderOverride>{});
    auto tens = ComputedNotifier<int>::create(*scope, [&runs](Watch& w) {
        ++runs;
        return w.watch(aProvider) * 10;
    });
    window.read(aProvider).setState(1);
    EXPECT_EQ(tens->state(), 10);
    EXPECT_EQ(runs, 2);

    scope.reset();
    window.read(aProvider).setState(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(tens->state(), 10);
    EXPECT_EQ(runs, 2);
    tens->dispose();
}

TEST_F(ComputedTest, TwoSourcesChangedInOneBatchGiveOneConsistentNotification)
{
    auto& sum = window.read(sumProvider);
    std::vector<int> seen;
    listen(sum, &context, [&](int v) { seen.push_back(v); });
    const int runsBefore = computeRuns()["sum"];

    batchStateUpdates([&] {
        window.read(aProvider).setState(10);
        window.read(bProvider).setState(20);
        EXPECT_EQ(sum.state(), 30); // reading inside the batch is already consistent
    });
    EXPECT_EQ(seen, std::vector<int>{30});
    EXPECT_EQ(computeRuns()["sum"], runsBefore + 1);

    // Without a batch each change notifies with the value of that moment.
    window.read(aProvider).setState(1);
    window.read(bProvider).setState(2);
    EXPECT_EQ(seen, (std::vector<int>{30, 21, 3}));
}

TEST_F(ComputedTest, ADiamondNeverShowsAMixOfOldAndNewValues)
{
    auto& total = window.read(totalProvider);
    auto& a = window.read(aProvider);
    std::vector<QString> log;
    // Registered before the source's listener: delivery order must not follow registration.
    listen(total, &context, [&](int v) { log.push_back(QStringLiteral("total %1").arg(v)); });
    // A listener of the source that reads a derived value sees it already updated.
    listen(a, &context, [&](int v) {
        log.push_back(QStringLiteral("a %1 doubled %2").arg(v).arg(window.read(doubledProvider).state()));
    });
    const int runsBefore = computeRuns()["total"];

    a.setState(1);
    a.setState(5);
    // Sources are delivered before what is computed from them; total never shows
    // a new a with an old doubled (1 + 0) and is computed once per change.
    EXPECT_EQ(log, (std::vector<QString>{"a 1 doubled 2", "total 3", "a 5 doubled 10", "total 15"}));
    EXPECT_EQ(computeRuns()["total"], runsBefore + 2);
}

TEST_F(ComputedTest, FollowsOnlyWhatTheLastRunWatched)
{
    auto& picked = window.read(pickedProvider);
    std::vector<int> seen;
    listen(picked, &context, [&](int v) { seen.push_back(v); });

    window.read(aProvider).setState(1);
    window.read(useAProvider).setState(false); // now follows b (0)
    const int runs = computeRuns()["picked"];
    window.read(aProvider).setState(2); // no longer watched
    EXPECT_EQ(computeRuns()["picked"], runs);
    window.read(bProvider).setState(7);
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 7}));
}

TEST_F(ComputedTest, WatchesFamilyMembersChosenByAnotherValue)
{
    auto& label = window.read(selectedRoomLabelProvider);
    EXPECT_EQ(label.state(), "lobby:0");
    std::vector<QString> seen;
    listen(label, &context, [&](const QString& v) { seen.push_back(v); });

    window.read(roomProvider("lobby")).increment();
    window.read(selectedRoomProvider).setState("dev");
    window.read(roomProvider("lobby")).increment(); // not selected any more
    window.read(roomProvider("dev")).increment();
    EXPECT_EQ(seen, (std::vector<QString>{"lobby:1", "dev:0", "dev:1"}));
}

const FamilyProvider<CounterNotifier, QString> previewProvider{"previewProvider",
    [](StateContainer&, const QString& id) { return std::make_unique<CounterNotifier>(Counter{0, id}); },
    FamilyOptions{.autoDispose = true}};
const Computed<QString> selectedPreviewProvider{"selectedPreviewProvider", [](Watch& w) {
    return w.watch(previewProvider(w.watch(selectedRoomProvider))).label;
}};

TEST_F(ComputedTest, AComputedValueHoldsTheAutoDisposeMembersItWatches)
{
    listen(window.read(selectedPreviewProvider), &context, [](const QString&) {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.contains(previewProvider("lobby")));

    window.read(selectedRoomProvider).setState("dev");
    EXPECT_EQ(window.read(selectedPreviewProvider).state(), "dev");
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.contains(previewProvider("lobby")));
    EXPECT_TRUE(window.contains(previewProvider("dev")));
}

TEST_F(ComputedTest, InvalidatingASourceRecomputesInPlace)
{
    auto& sum = window.read(sumProvider);
    std::vector<int> seen;
    listen(sum, &context, [&](int v) { seen.push_back(v); });
    window.read(aProvider).setState(4);

    window.invalidate(aProvider); // a is rebuilt at 0
    EXPECT_EQ(&window.read(sumProvider), &sum);
    EXPECT_EQ(seen, (std::vector<int>{4, 0}));
    window.read(aProvider).setState(6); // the new instance drives the sum
    EXPECT_EQ(seen, (std::vector<int>{4, 0, 6}));

    const int runs = computeRuns()["sum"];
    window.invalidate(sumProvider); // a computed value just recomputes
    EXPECT_EQ(computeRuns()["sum"], runs + 1);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ComputedTest, ScopeRebuildsAComputedValueAgainstItsOverrides)
{
    window.read(aProvider).setState(1);
    StateContainer pane(window, {aProvider.overrideWithValue(100), sumProvider.inScope()});
    StateContainer plain(window, {aProvider.overrideWithValue(100)});

    EXPECT_EQ(pane.read(sumProvider).state(), 100);
    EXPECT_EQ(window.read(sumProvider).state(), 1);
    // Without inScope a scope shares the parent's computed value, built from the parent's sources.
    EXPECT_EQ(&plain.read(sumProvider), &window.read(sumProvider));

    window.read(bProvider).setState(5); // b comes from the parent in both
    EXPECT_EQ(pane.read(sumProvider).state(), 105);
    EXPECT_EQ(window.read(sumProvider).state(), 6);

    StateContainer pinned(window, {sumProvider.overrideWithValue(42)});
    EXPECT_EQ(pinned.read(sumProvider).state(), 42);
    window.read(bProvider).setState(6);
    EXPECT_EQ(pinned.read(sumProvider).state(), 42);
}

TEST_F(ComputedTest, AComputationThatReadsItselfIsRefused)
{
    EXPECT_THROW(window.read(selfLoopProvider), StateUsageError);
    EXPECT_FALSE(window.contains(selfLoopProvider));
}

TEST_F(ComputedTest, AScopedComputedLetsGoOfParentSourcesWhenTheScopeCloses)
{
    auto& a = window.read(aProvider);
    int notified = 0;
    {
        StateContainer pane(window, {sumProvider.inScope()});
        listen(pane.read(sumProvider), &context, [&](int) { ++notified; });
        a.setState(1);
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(a.listenerCount(), 1);
    }
    EXPECT_EQ(a.listenerCount(), 0);
    a.setState(2);
    EXPECT_EQ(notified, 1);
    // The parent's own computed value is untouched by the scope's going.
    EXPECT_EQ(window.read(sumProvider).state(), 2);
}

} // namespace tolvik::computed_test

namespace tolvik::computed_test {

namespace {

// Scores by id; each change names its id.
class ScoresNotifier final : public KeyedStateNotifier<QMap<QString, int>>
{
public:
    ScoresNotifier() : KeyedStateNotifier(QMap<QString, int>{}) {}
    void put(const QString& id, int score)
    {
        if (state().contains(id) && state().value(id) == score)
            return;
        QMap<QString, int> next = state();
        next.insert(id, score);
        KeyChanges changes;
        changes.note(id, kAllFields);
        setState(std::move(next), changes);
    }
};

const Provider<ScoresNotifier> scoresProvider{"scoresProvider",
    [](StateContainer&) { return std::make_unique<ScoresNotifier>(); }};
const FamilyProvider<ComputedNotifier<int>, QString> scoreOfProvider{"scoreOfProvider",
    [](StateContainer& c, const QString& id) {
        return ComputedNotifier<int>::create(c, [id](Watch& w) {
            ++computeRuns()["score:" + id];
            return w.watchKey(scoresProvider, id).value(id);
        });
    },
    FamilyOptions{.autoDispose = true}};
const Provider<ValueNotifier<QStringList>> chosenIdsProvider{"chosenIdsProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<QStringList>>(); }};
const Computed<int> chosenTotalProvider{"chosenTotalProvider", [](Watch& w) {
    ++computeRuns()["chosen"];
    int total = 0;
    for (const QString& id : w.watch(chosenIdsProvider))
        total += w.watch(scoreOfProvider(id));
    return total;
}};
const FamilyProvider<ComputedNotifier<int>, int> readerOfAProvider{"readerOfAProvider",
    [](StateContainer& c, const int& n) {
        return ComputedNotifier<int>::create(c, [n](Watch& w) { return w.watch(aProvider) + n; });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace

TEST_F(ComputedTest, AValueReadByKeyRecomputesOnlyForItsKey)
{
    auto& scores = window.read(scoresProvider);
    std::vector<int> seenA;
    listen(window.read(scoreOfProvider("a")), &context, [&](int v) { seenA.push_back(v); });
    listen(window.read(scoreOfProvider("b")), &context, [](int) {});
    computeRuns().clear();

    scores.put("a", 1);
    scores.put("b", 2);
    scores.put("c", 3);
    scores.put("b", 5);
    EXPECT_EQ(seenA, std::vector<int>{1});
    EXPECT_EQ(computeRuns()["score:a"], 1);
    EXPECT_EQ(computeRuns()["score:b"], 2);
    EXPECT_EQ(computeRuns()["score:c"], 0);
    EXPECT_EQ(scores.keyWatcherCount(), 2);
}

TEST_F(ComputedTest, EdgesFollowChurnAndDroppedMembersGo)
{
    auto& scores = window.read(scoresProvider);
    auto& chosen = window.read(chosenIdsProvider);
    listen(window.read(chosenTotalProvider), &context, [](int) {});
    const QList<QStringList> rounds{{"a", "b", "c"}, {"b", "d"}, {"a", "b", "c", "d", "e"}, {"e"}, {}, {"c", "a"}};
    for (int round = 0; round < 50; ++round) {
        const QStringList& ids = rounds[round % rounds.size()];
        chosen.setState(ids);
        QCoreApplication::processEvents();
        int expected = 0;
        for (const QString& id : ids)
            expected += scores.state().value(id);
        ASSERT_EQ(window.read(chosenTotalProvider).state(), expected) << round;
        // Exactly the chosen members are held, each watching its one key.
        for (const QString& id : QStringList{"a", "b", "c", "d", "e"})
            ASSERT_EQ(window.contains(scoreOfProvider(id)), ids.contains(id)) << round << " " << id.toStdString();
        ASSERT_EQ(scores.keyWatcherCount(), ids.size()) << round;
        scores.put(ids.isEmpty() ? "a" : ids.first(), round);
    }
    // A member no longer chosen moves nothing.
    chosen.setState({"e"});
    QCoreApplication::processEvents();
    const int runs = computeRuns()["chosen"];
    scores.put("a", 1000);
    EXPECT_EQ(window.read(chosenTotalProvider).state(), scores.state().value("e"));
    EXPECT_EQ(computeRuns()["chosen"], runs);
}

TEST_F(ComputedTest, ARefreshCostsTheSameHoweverManyOthersReadTheSameSource)
{
    auto& sum = window.read(sumProvider);
    listen(sum, &context, [](int) {});
    const auto refreshCost = [&](int readers) {
        for (int n = 0; n < readers; ++n)
            listen(window.read(readerOfAProvider(n)), &context, [](int) {});
        QCoreApplication::processEvents();
        const auto before = detail::StateHub::current().counters;
        for (int i = 1; i <= 20; ++i)
            window.read(bProvider).setState(window.read(bProvider).state() + 1); // sum refreshes, nobody else
        const auto after = detail::StateHub::current().counters;
        return std::tuple{after.edgeChanges - before.edgeChanges,
                          after.subscriptionChanges - before.subscriptionChanges,
                          after.postedCalls - before.postedCalls};
    };
    const auto few = refreshCost(1);
    const auto many = refreshCost(300);
    EXPECT_EQ(few, many);
    // A refresh that reads what it read before adds, drops and posts nothing.
    EXPECT_EQ(few, (std::tuple<quint64, quint64, quint64>{0, 0, 0}));
    EXPECT_EQ(sum.state(), window.read(aProvider).state() + window.read(bProvider).state());
}

// A selection in the middle of a chain: the tens of a, then a label built from them.
const Computed<int> tensOfAProvider{"tensOfAProvider", [](Watch& w) { return w.watch(aProvider) / 10; }};
const Computed<QString> tensLabelProvider{"tensLabelProvider", [](Watch& w) {
    ++computeRuns()["label"];
    return QStringLiteral("%1 tens, b %2").arg(w.watch(tensOfAProvider)).arg(w.watch(bProvider));
}};

TEST_F(ComputedTest, ASelectionThatKeepsItsValueSparesWhatIsComputedFromIt)
{
    auto& label = window.read(tensLabelProvider);
    std::vector<QString> seen;
    listen(label, &context, [&](const QString& v) { seen.push_back(v); });
    EXPECT_EQ(label.evaluations(), 1u);

    // Within the same ten the selection keeps its value: the label is not computed again.
    for (int a : {1, 5, 9})
        window.read(aProvider).setState(a);
    QCoreApplication::processEvents();
    EXPECT_EQ(label.evaluations(), 1u);
    EXPECT_EQ(computeRuns()["label"], 1);
    EXPECT_TRUE(seen.empty());

    // A new ten, and a change of the other source, each recompute it once.
    window.read(aProvider).setState(12);
    window.read(bProvider).setState(3);
    EXPECT_EQ(label.evaluations(), 3u);
    EXPECT_EQ(seen, (std::vector<QString>{"1 tens, b 0", "1 tens, b 3"}));

    // An explicit invalidation always recomputes, and so does a rebuilt source.
    window.invalidate(tensLabelProvider);
    EXPECT_EQ(label.evaluations(), 4u);
    window.invalidate(bProvider);
    EXPECT_EQ(label.state(), "1 tens, b 0");
    EXPECT_EQ(label.evaluations(), 5u);
}

} // namespace tolvik::computed_test
