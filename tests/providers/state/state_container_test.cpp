#include "state_test_fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <map>
#include <thread>

namespace tolvik::container_test {

using state_test::Counter;
using state_test::CounterNotifier;

// How often each factory ran; reset per test.
std::map<QString, int>& factoryRuns()
{
    static std::map<QString, int> runs;
    return runs;
}

QStringList& disposals()
{
    static QStringList list;
    return list;
}

std::unique_ptr<CounterNotifier> makeCounter(const QString& tag, int count = 0)
{
    ++factoryRuns()[tag];
    return std::make_unique<CounterNotifier>(Counter{count, tag}, &disposals(), tag);
}

const Provider<CounterNotifier> baseProvider{"baseProvider", [](StateContainer&) { return makeCounter("base", 1); }};

// Built from base: its value starts at base + 10 and it keeps a reference to base.
class DerivedNotifier final : public StateNotifier<int>
{
public:
    explicit DerivedNotifier(CounterNotifier& base) : StateNotifier(base.state().count + 10), _base(&base) {}
    int baseCount() const { return _base->state().count; }

protected:
    void onDispose() override { disposals().append("derived"); }

private:
    CounterNotifier* _base;
};

const Provider<DerivedNotifier> derivedProvider{"derivedProvider", [](StateContainer& c) {
    ++factoryRuns()["derived"];
    return std::make_unique<DerivedNotifier>(c.read(baseProvider));
}};

const Provider<CounterNotifier> otherProvider{"otherProvider", [](StateContainer&) { return makeCounter("other", 5); }};

const Provider<ValueNotifier<QString>> selectedProvider{"selectedProvider", [](StateContainer&) {
    return std::make_unique<ValueNotifier<QString>>(QStringLiteral("root"));
}};

const FamilyProvider<CounterNotifier, QString> roomProvider{"roomProvider",
    [](StateContainer&, const QString& id) { return makeCounter("room:" + id, int(id.size())); }};

const FamilyProvider<CounterNotifier, int> draftProvider{"draftProvider",
    [](StateContainer&, const int& id) { return makeCounter(QStringLiteral("draft:%1").arg(id), id); },
    FamilyOptions{.autoDispose = true}};

// A room's count, computed from the room: the room is built from by it.
const FamilyProvider<ComputedNotifier<int>, QString> roomCountProvider{"roomCountProvider",
    [](StateContainer& c, const QString& id) {
        return ComputedNotifier<int>::create(c, [id](Watch& w) { return w.watch(roomProvider(id)).count; });
    }};

class StateContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        factoryRuns().clear();
        disposals().clear();
    }
};

TEST_F(StateContainerTest, CreatesLazilyAndOncePerContainer)
{
    StateContainer window;
    EXPECT_FALSE(window.contains(baseProvider));
    EXPECT_EQ(factoryRuns()["base"], 0);

    CounterNotifier& first = window.read(baseProvider);
    CounterNotifier& second = window.read(baseProvider);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(factoryRuns()["base"], 1);
    EXPECT_TRUE(window.contains(baseProvider));
    EXPECT_EQ(first.objectName(), "baseProvider");

    StateContainer otherWindow; // containers never share instances
    EXPECT_NE(&otherWindow.read(baseProvider), &first);
    EXPECT_EQ(factoryRuns()["base"], 2);
}

TEST_F(StateContainerTest, FactoriesReadOtherProviders)
{
    StateContainer window;
    DerivedNotifier& derived = window.read(derivedProvider);
    EXPECT_EQ(derived.state(), 11);
    EXPECT_TRUE(window.contains(baseProvider));
    window.read(baseProvider).increment();
    EXPECT_EQ(derived.baseCount(), 2);
}

TEST_F(StateContainerTest, FamilyMembersAreKeyedSeparately)
{
    StateContainer window;
    CounterNotifier& a = window.read(roomProvider("a"));
    CounterNotifier& bb = window.read(roomProvider("bb"));
    EXPECT_NE(&a, &bb);
    EXPECT_EQ(&window.read(roomProvider("a")), &a);
    EXPECT_EQ(a.state().label, "room:a"); // the factory got the key
    EXPECT_EQ(bb.state().count, 2);
    EXPECT_EQ(factoryRuns()["room:a"], 1);
    EXPECT_FALSE(window.contains(roomProvider("c")));

    a.increment();
    EXPECT_EQ(bb.state().count, 2);

    window.remove(roomProvider("a"));
    EXPECT_FALSE(window.contains(roomProvider("a")));
    EXPECT_TRUE(window.contains(roomProvider("bb")));
    EXPECT_EQ(disposals(), QStringList{"room:a"});
    EXPECT_EQ(window.read(roomProvider("a")).state().count, 1); // a fresh member
    EXPECT_EQ(factoryRuns()["room:a"], 2);
}

TEST_F(StateContainerTest, DisposesEverythingInReverseOrderOfCreation)
{
    {
        StateContainer window;
        window.read(otherProvider);
        window.read(derivedProvider); // builds base first, then derived
        window.read(roomProvider("r"));
        EXPECT_TRUE(disposals().isEmpty());
    }
    EXPECT_EQ(disposals(), (QStringList{"room:r", "derived", "base", "other"}));
}

TEST_F(StateContainerTest, InvalidateRebuildsTheProviderAndWhatWasBuiltFromIt)
{
    StateContainer window;
    CounterNotifier& oldBase = window.read(baseProvider);
    window.read(derivedProvider);
    window.read(otherProvider);
    QSignalSpy disposing(&oldBase, &StateNotifierBase::disposing);

    window.invalidate(baseProvider);
    EXPECT_EQ(disposing.count(), 1);
    EXPECT_EQ(disposals(), (QStringList{"derived", "base"})); // dependents first
    EXPECT_FALSE(window.contains(baseProvider));
    EXPECT_FALSE(window.contains(derivedProvider));
    EXPECT_TRUE(window.contains(otherProvider));

    DerivedNotifier& rebuilt = window.read(derivedProvider);
    EXPECT_EQ(factoryRuns()["base"], 2);
    EXPECT_EQ(factoryRuns()["derived"], 2);
    window.read(baseProvider).setCount(4);
    EXPECT_EQ(rebuilt.baseCount(), 4); // bound to the new base, not the disposed one

    CounterNotifier& refreshed = window.refresh(otherProvider);
    EXPECT_EQ(factoryRuns()["other"], 2);
    EXPECT_EQ(&window.read(otherProvider), &refreshed);

    window.invalidate(roomProvider("never read")); // nothing to do
}

// A provider that reads itself through another.
extern const Provider<CounterNotifier> loopA;
const Provider<CounterNotifier> loopB{"loopB", [](StateContainer& c) {
    c.read(loopA);
    return makeCounter("loopB");
}};
const Provider<CounterNotifier> loopA{"loopA", [](StateContainer& c) {
    c.read(loopB);
    return makeCounter("loopA");
}};

int flakyAttempts = 0;
const Provider<CounterNotifier> flakyProvider{"flakyProvider", [](StateContainer& c) {
    c.read(baseProvider);
    if (++flakyAttempts == 1)
        throw std::runtime_error("backend not ready");
    return makeCounter("flaky");
}};

const Provider<CounterNotifier> nullProvider{"nullProvider", [](StateContainer&) {
    return std::unique_ptr<CounterNotifier>();
}};

TEST_F(StateContainerTest, FailedBuildsLeaveNothingBehind)
{
    StateContainer window;
    EXPECT_THROW(window.read(loopA), StateUsageError);
    EXPECT_FALSE(window.contains(loopA));
    EXPECT_FALSE(window.contains(loopB));

    flakyAttempts = 0;
    EXPECT_THROW(window.read(flakyProvider), std::runtime_error);
    EXPECT_FALSE(window.contains(flakyProvider));
    EXPECT_EQ(window.read(flakyProvider).state().label, "flaky"); // the next read retries
    // Only the successful build is linked to base: invalidating base must reach it
    // and must not touch the discarded attempt.
    window.invalidate(baseProvider);
    EXPECT_FALSE(window.contains(flakyProvider));

    EXPECT_THROW(window.read(nullProvider), StateUsageError);
    EXPECT_FALSE(window.contains(nullProvider));
}

const Provider<ValueNotifier<int>> pingProvider{"pingProvider", [](StateContainer&) {
    return std::make_unique<ValueNotifier<int>>(0);
}};
// A factory whose side effect reaches listeners while it is still building.
const Provider<CounterNotifier> announcerProvider{"announcerProvider", [](StateContainer& c) {
    c.read(pingProvider).setState(1);
    return makeCounter("announcer");
}};

TEST_F(StateContainerTest, ReadsByListenersAreNotDependenciesOfAProviderBeingBuilt)
{
    StateContainer window;
    QObject context;
    listen(window.read(pingProvider), &context, [&](int) { window.read(otherProvider); });
    window.read(announcerProvider);
    EXPECT_TRUE(window.contains(otherProvider));

    window.invalidate(otherProvider);
    EXPECT_TRUE(window.contains(announcerProvider));
    // What the factory itself read is a dependency.
    window.invalidate(pingProvider);
    EXPECT_FALSE(window.contains(announcerProvider));
}

TEST_F(StateContainerTest, ScopeOverridesOnlyTheChosenProviders)
{
    StateContainer window;
    CounterNotifier& rootBase = window.read(baseProvider);
    StateContainer pane(window, {
        selectedProvider.overrideWithValue(QStringLiteral("thread-7")),
        otherProvider.overrideWith([](StateContainer& c) {
            // The override's own reads resolve from the scope, falling back to the parent.
            EXPECT_EQ(c.read(selectedProvider).state(), "thread-7");
            return makeCounter("pane-other", c.read(baseProvider).state().count + 100);
        }),
    });
    EXPECT_EQ(pane.parentScope(), &window);

    EXPECT_EQ(pane.read(selectedProvider).state(), "thread-7");
    EXPECT_EQ(window.read(selectedProvider).state(), "root");
    EXPECT_NE(&pane.read(selectedProvider), &window.read(selectedProvider));

    EXPECT_EQ(pane.read(otherProvider).state().count, 101);
    EXPECT_EQ(window.read(otherProvider).state().count, 5);

    // Everything else is the parent's instance.
    EXPECT_EQ(&pane.read(baseProvider), &rootBase);
    EXPECT_EQ(&pane.read(roomProvider("x")), &window.read(roomProvider("x")));

    // A nested scope without overrides of its own sees the nearest override.
    StateContainer column(pane, {});
    EXPECT_EQ(&column.read(selectedProvider), &pane.read(selectedProvider));
    EXPECT_EQ(&column.read(baseProvider), &rootBase);

    // The scope's holder was built from the parent's base: it goes with it.
    window.invalidate(baseProvider);
    EXPECT_FALSE(pane.contains(otherProvider));
    EXPECT_TRUE(pane.contains(selectedProvider));
    EXPECT_EQ(pane.read(otherProvider).state().count, 101);
}

TEST_F(StateContainerTest, ScopeCanOverrideAWholeFamilyOrRebuildAProviderInside)
{
    StateContainer window;
    StateContainer pane(window, {
        roomProvider.overrideWith([](StateContainer&, const QString& id) { return makeCounter("pane-room:" + id, 42); }),
        derivedProvider.inScope(),
        baseProvider.overrideWith([](StateContainer&) { return makeCounter("pane-base", 50); }),
    });
    EXPECT_EQ(pane.read(roomProvider("a")).state().label, "pane-room:a");
    EXPECT_EQ(window.read(roomProvider("a")).state().label, "room:a");

    // In the scope, derived is built by its own factory against the scope's base.
    EXPECT_EQ(pane.read(derivedProvider).state(), 60);
    EXPECT_EQ(window.read(derivedProvider).state(), 11);

    const auto overrideTwice = [&] { StateContainer twice(window, {baseProvider.inScope(), baseProvider.inScope()}); };
    EXPECT_THROW(overrideTwice(), StateUsageError);
}

TEST_F(StateContainerTest, ScopesDisposeBeforeTheirParentEvenWhenTheParentGoesFirst)
{
    auto window = std::make_unique<StateContainer>();
    window->read(otherProvider);
    auto pane = std::make_unique<StateContainer>(*window, std::vector<ProviderOverride>{
        baseProvider.overrideWith([](StateContainer&) { return makeCounter("pane-base"); })});
    pane->read(baseProvider);
    pane->read(otherProvider); // the parent's

    window.reset();
    EXPECT_EQ(disposals(), (QStringList{"pane-base", "other"}));
    EXPECT_THROW(pane->read(baseProvider), StateUsageError);
    EXPECT_THROW(pane->read(otherProvider), StateUsageError);
    pane.reset(); // harmless now
    EXPECT_EQ(disposals().size(), 2);
}

TEST_F(StateContainerTest, AutoDisposeFamilyDropsMembersNobodyListensTo)
{
    StateContainer window;
    auto widget = std::make_unique<QObject>();
    QObject keeper;
    listen(window.read(draftProvider(1)), widget.get(), [](const Counter&) {});
    listen(window.read(draftProvider(2)), widget.get(), [](const Counter&) {});
    listen(window.read(draftProvider(2)), &keeper, [](const Counter&) {});
    window.read(draftProvider(3)); // read, never listened to: stays
    listen(window.read(roomProvider("plain")), widget.get(), [](const Counter&) {});

    widget.reset();
    EXPECT_TRUE(window.contains(draftProvider(1))); // checked on the next turn, not at once
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.contains(draftProvider(1)));
    EXPECT_TRUE(window.contains(draftProvider(2)));
    EXPECT_TRUE(window.contains(draftProvider(3)));
    EXPECT_TRUE(window.contains(roomProvider("plain"))); // not an auto-dispose family
    EXPECT_EQ(disposals(), QStringList{"draft:1"});

    // Re-binding within the same turn keeps the member.
    auto next = std::make_unique<QObject>();
    auto connection = listen(window.read(draftProvider(4)), next.get(), [](const Counter&) {});
    QObject::disconnect(connection);
    listen(window.read(draftProvider(4)), next.get(), [](const Counter&) {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.contains(draftProvider(4)));
}

TEST_F(StateContainerTest, ReleasingDropsOnlyMembersNothingListensToOrIsBuiltFrom)
{
    StateContainer window;
    QObject widget;
    listen(window.read(roomProvider("shown")), &widget, [](const Counter&) {});
    window.read(roomProvider("read"));
    EXPECT_EQ(window.read(roomCountProvider("base")).state(), 4);

    EXPECT_FALSE(window.releaseIfUnheld(roomProvider("shown")));
    EXPECT_FALSE(window.releaseIfUnheld(roomProvider("base"))) << "the count is built from it";
    EXPECT_FALSE(window.releaseIfUnheld(roomProvider("never")));
    EXPECT_FALSE(window.contains(roomProvider("never"))) << "releasing builds nothing";
    EXPECT_TRUE(window.releaseIfUnheld(roomProvider("read")));
    EXPECT_FALSE(window.contains(roomProvider("read")));
    EXPECT_EQ(disposals(), QStringList{"room:read"});

    // A computed member goes (invalidating would only recompute it), then what it was built from may.
    EXPECT_TRUE(window.releaseIfUnheld(roomCountProvider("base")));
    EXPECT_FALSE(window.contains(roomCountProvider("base")));
    EXPECT_TRUE(window.releaseIfUnheld(roomProvider("base")));
    EXPECT_EQ(disposals(), (QStringList{"room:read", "room:base"}));

    // Read again, each is built again from scratch.
    EXPECT_EQ(window.read(roomCountProvider("base")).state(), 4);
    EXPECT_EQ(factoryRuns()["room:base"], 2);
    EXPECT_TRUE(window.contains(roomProvider("shown")));
}

TEST_F(StateContainerTest, UseFromAnotherThreadIsRefused)
{
    StateContainer window;
    bool refused = false;
    std::thread worker([&] {
        try {
            window.read(baseProvider);
        } catch (const StateUsageError&) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(window.contains(baseProvider));
}

} // namespace tolvik::container_test
