#include "state_test_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <thread>
#include <vector>

namespace tolvik::state_test {

TEST(StateNotifier, NotifiesOnlyWhenTheValueReallyChanges)
{
    CounterNotifier counter(Counter{1, "a"});
    QSignalSpy changed(&counter, &StateNotifierBase::changed);

    EXPECT_FALSE(counter.setCount(1)); // equal value: nothing happens
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(counter.setCount(2));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(counter.state(), (Counter{2, "a"}));

    counter.setLabel("a"); // update() producing an equal value
    EXPECT_EQ(changed.count(), 1);
    counter.setLabel("b");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(counter.state().label, "b");
}

TEST(StateNotifier, ValueNotifierIsSettableByItsHolder)
{
    ValueNotifier<QString> selected;
    QSignalSpy changed(&selected, &StateNotifierBase::changed);
    EXPECT_TRUE(selected.setState("room-1"));
    EXPECT_FALSE(selected.setState("room-1"));
    EXPECT_TRUE(selected.update([](const QString& s) { return s + "/thread"; }));
    EXPECT_EQ(selected.state(), "room-1/thread");
    EXPECT_EQ(changed.count(), 2);
}

TEST(StateNotifier, ABatchDeliversOnceAndNothingWhenTheValueCameBack)
{
    ValueNotifier<int> value(0);
    QSignalSpy changed(&value, &StateNotifierBase::changed);

    batchStateUpdates([&] {
        value.setState(1);
        value.setState(2);
        EXPECT_EQ(value.state(), 2); // values change at once, notifications wait
        EXPECT_EQ(changed.count(), 0);
    });
    EXPECT_EQ(changed.count(), 1);

    batchStateUpdates([&] {
        value.setState(5);
        value.setState(2); // back where it started
    });
    EXPECT_EQ(changed.count(), 1);

    // Nested batches deliver when the outermost ends.
    batchStateUpdates([&] {
        batchStateUpdates([&] { value.setState(3); });
        EXPECT_EQ(changed.count(), 1);
    });
    EXPECT_EQ(changed.count(), 2);
}

TEST(StateNotifier, ABatchThatThrowsStillDeliversWhatItChanged)
{
    ValueNotifier<int> value(0);
    QSignalSpy changed(&value, &StateNotifierBase::changed);
    EXPECT_THROW(batchStateUpdates([&] {
        value.setState(1);
        throw std::runtime_error("boom");
    }), std::runtime_error);
    EXPECT_EQ(value.state(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    // And later changes are not stuck behind a batch left open.
    value.setState(2);
    EXPECT_EQ(changed.count(), 2);
}

TEST(StateNotifier, ChangesHeldUntilTheNextTurnArriveTogether)
{
    ValueNotifier<int> a(0);
    ValueNotifier<int> b(0);
    std::vector<std::pair<int, int>> seen;
    QObject context;
    listen(a, &context, [&](int) { seen.emplace_back(a.state(), b.state()); });
    listen(b, &context, [&](int) { seen.emplace_back(a.state(), b.state()); });

    holdStateUpdatesUntilNextTurn();
    a.setState(1);
    b.setState(2);
    holdStateUpdatesUntilNextTurn(); // a second request in the same turn changes nothing
    a.setState(3);
    EXPECT_TRUE(seen.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(3, 2));
    EXPECT_EQ(seen[1], std::make_pair(3, 2));
    // The hold ended: the next change is delivered at once.
    b.setState(4);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(StateNotifier, AWriteBeforeDeliveryLandsBeforeAnyListenerHears)
{
    ValueNotifier<int> a(0);
    ValueNotifier<int> b(0);
    std::vector<QString> log;
    QObject context;
    listen(a, &context, [&](int v) {
        log.push_back(QStringLiteral("a=%1").arg(v));
        // A listener's own write lands before the next holder is told.
        runBeforeNextStateDelivery([&] { log.push_back(QStringLiteral("write from a")); });
        b.setState(v * 10);
    });
    listen(b, &context, [&](int v) { log.push_back(QStringLiteral("b=%1").arg(v)); });

    // Nothing held back: at once.
    runBeforeNextStateDelivery([&] { log.push_back(QStringLiteral("now")); });
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("now")});
    log.clear();

    // Held by the turn: after every change of the turn, before the first listener.
    holdStateUpdatesUntilNextTurn();
    a.setState(1);
    runBeforeNextStateDelivery([&] { log.push_back(QStringLiteral("write ") + QString::number(a.state())); });
    a.setState(2);
    EXPECT_TRUE(log.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("write 2"), QStringLiteral("a=2"), QStringLiteral("write from a"),
                                         QStringLiteral("b=20")}));

    // A batch with no change to tell still runs it when it ends.
    log.clear();
    batchStateUpdates([&] {
        runBeforeNextStateDelivery([&] { log.push_back(QStringLiteral("write")); });
        EXPECT_TRUE(log.empty());
    });
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("write")});
}

TEST(StateNotifier, DisposedHolderIsSilentAndRefusesUse)
{
    QObject context;
    int calls = 0;
    auto value = std::make_unique<ValueNotifier<int>>(0);
    listen(*value, &context, [&](int) { ++calls; });
    QSignalSpy disposing(value.get(), &StateNotifierBase::disposing);

    // A change still waiting in a batch is dropped by dispose.
    batchStateUpdates([&] {
        value->setState(1);
        value->dispose();
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(disposing.count(), 1);
    EXPECT_TRUE(value->isDisposed());
    EXPECT_EQ(value->listenerCount(), 0);

    EXPECT_THROW(value->state(), StateUsageError);
    EXPECT_THROW(value->setState(2), StateUsageError);
    EXPECT_THROW(listen(*value, &context, [](int) {}), StateUsageError);
    value->dispose(); // idempotent
    EXPECT_EQ(disposing.count(), 1);
}

TEST(StateNotifier, DestroyingAHolderWithAPendingChangeDropsOnlyThatChange)
{
    QObject context;
    auto doomed = std::make_unique<ValueNotifier<int>>(0);
    ValueNotifier<int> survivor(0);
    int doomedCalls = 0;
    std::vector<int> survivorValues;
    listen(*doomed, &context, [&](int) { ++doomedCalls; });
    listen(survivor, &context, [&](int v) { survivorValues.push_back(v); });
    batchStateUpdates([&] {
        doomed->setState(1);
        survivor.setState(1);
        doomed.reset();
        survivor.setState(2);
    });
    EXPECT_EQ(doomedCalls, 0);
    EXPECT_EQ(survivorValues, std::vector<int>{2});
}

TEST(StateNotifier, UseFromAnotherThreadIsRefused)
{
    ValueNotifier<int> value(7);
    bool readRefused = false;
    bool setRefused = false;
    std::thread worker([&] {
        try {
            value.state();
        } catch (const StateUsageError&) {
            readRefused = true;
        }
        try {
            value.setState(8);
        } catch (const StateUsageError&) {
            setRefused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(readRefused);
    EXPECT_TRUE(setRefused);
    EXPECT_EQ(value.state(), 7);
}

TEST(Listen, FiresImmediatelyOnlyWhenAskedThenOnEveryChange)
{
    CounterNotifier counter(Counter{3, "x"});
    QObject context;
    std::vector<int> eager;
    std::vector<int> lazy;
    listen(counter, &context, [&](const Counter& c) { eager.push_back(c.count); }, true);
    listen(counter, &context, [&](const Counter& c) { lazy.push_back(c.count); });
    EXPECT_EQ(eager, std::vector<int>{3});
    EXPECT_TRUE(lazy.empty());

    counter.increment();
    counter.setCount(4); // equal: no call
    counter.increment();
    EXPECT_EQ(eager, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(lazy, (std::vector<int>{4, 5}));
}

TEST(Listen, AChangeMadeDuringTheFirstCallArrivesAfterIt)
{
    ValueNotifier<int> value(0);
    QObject context;
    std::vector<QString> events;
    listen(value, &context, [&](int v) {
        events.push_back(QStringLiteral("begin %1").arg(v));
        if (v == 0)
            value.setState(1);
        events.push_back(QStringLiteral("end %1").arg(v));
    }, true);
    EXPECT_EQ(events, (std::vector<QString>{"begin 0", "end 0", "begin 1", "end 1"}));
}

TEST(Listen, StopsWhenTheContextDiesOrTheConnectionIsCut)
{
    ValueNotifier<int> value(0);
    int contextCalls = 0;
    int cutCalls = 0;
    auto context = std::make_unique<QObject>();
    QObject other;
    listen(value, context.get(), [&](int) { ++contextCalls; });
    const auto connection = listen(value, &other, [&](int) { ++cutCalls; });
    value.setState(1);
    EXPECT_EQ(contextCalls, 1);
    EXPECT_EQ(cutCalls, 1);
    EXPECT_EQ(value.listenerCount(), 2);

    context.reset();
    QObject::disconnect(connection);
    EXPECT_EQ(value.listenerCount(), 0);
    value.setState(2);
    EXPECT_EQ(contextCalls, 1);
    EXPECT_EQ(cutCalls, 1);

    EXPECT_THROW(listen(value, nullptr, [](int) {}), StateUsageError);
}

TEST(Select, NotifiesOnlyWhenTheProjectedValueChanges)
{
    CounterNotifier counter(Counter{1, "a"});
    QObject context;
    std::vector<int> counts;
    std::vector<bool> longLabels;
    listen(select(counter, &Counter::count), &context, [&](int c) { counts.push_back(c); }, true);
    listen(select(counter, [](const Counter& c) { return c.label.size() > 1; }), &context,
           [&](bool isLong) { longLabels.push_back(isLong); });

    counter.setLabel("b");   // neither projection changes
    counter.setLabel("bb");  // label length crosses the line
    counter.setLabel("bbb"); // still long: no call
    counter.increment();
    batchStateUpdates([&] {
        counter.setCount(7);
        counter.setCount(2); // net: same count as before
    });
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    EXPECT_EQ(longLabels, std::vector<bool>{true});
    EXPECT_EQ(select(counter, &Counter::label).value(), "bbb");
}

} // namespace tolvik::state_test
