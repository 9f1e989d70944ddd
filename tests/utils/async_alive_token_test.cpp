#include "utils/async/alive_token.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>

namespace tolvik {
namespace {

// A plain owner whose coroutine must not touch it once it is gone.
class CountingOwner
{
public:
    explicit CountingOwner(int* updatesAfterAwait) : _updates(updatesAfterAwait) {}

    QCoro::Task<void> refresh(Completer<int> reply)
    {
        const AliveGuard alive = _alive.guard();
        const int value = co_await reply.task();
        if (!alive)
            co_return;
        _last = value;
        ++*_updates;
    }

    int last() const { return _last; }

private:
    int* _updates;
    int _last = 0;
    AliveToken _alive;
};

} // namespace

TEST(AsyncAliveToken, WorkResumingAfterItsOwnerDiedStops)
{
    int updates = 0;
    Completer<int> first, second;
    auto owner = std::make_unique<CountingOwner>(&updates);
    auto kept = owner->refresh(first);
    auto dropped = owner->refresh(second);
    first.complete(1);
    EXPECT_EQ(owner->last(), 1);
    owner.reset();
    second.complete(2);
    EXPECT_EQ(updates, 1);
}

TEST(AsyncAliveToken, GuardsFollowTheObjectTheyWereTakenFrom)
{
    auto original = std::make_unique<AliveToken>();
    const AliveGuard fromOriginal = original->guard();
    AliveToken copy = *original;
    const AliveGuard fromCopy = copy.guard();
    AliveToken moved = std::move(*original);
    const AliveGuard fromMoved = moved.guard();

    original.reset();
    EXPECT_FALSE(fromOriginal);
    EXPECT_TRUE(fromCopy);
    EXPECT_TRUE(fromMoved);

    // Assignment leaves the target's own guards alone.
    copy = moved;
    EXPECT_TRUE(fromCopy);
    moved.invalidate();
    EXPECT_FALSE(fromMoved);
    EXPECT_FALSE(moved.guard());
    EXPECT_TRUE(fromCopy);
    EXPECT_FALSE(AliveGuard());
}

TEST(AsyncAliveToken, ARenewedTokenKillsOnlyTheGuardsOfBefore)
{
    AliveToken token;
    const AliveGuard before = token.guard();
    token.renew();
    const AliveGuard after = token.guard();
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_TRUE(token.isAlive());
    token.invalidate();
    EXPECT_FALSE(after);
}

TEST(AsyncAliveToken, AGuardCanWatchAQObject)
{
    auto* object = new QObject;
    const AliveGuard guard(object);
    const AliveGuard copy = guard;
    EXPECT_TRUE(guard.isAlive());
    delete object;
    EXPECT_FALSE(guard.isAlive());
    EXPECT_FALSE(copy.isAlive());
    EXPECT_FALSE(AliveGuard(static_cast<const QObject*>(nullptr)));
}

} // namespace tolvik
