#include "utils/async/next_turn_call.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

struct NextTurnOwner : QObject
{
    int calls = 0;
    NextTurnCall later{this, [this] { ++calls; }};
};

TEST(NextTurnCall, RequestsInOneTurnRunOnceOnTheNext)
{
    NextTurnOwner owner;
    owner.later.request();
    owner.later.request();
    owner.later.request();
    EXPECT_EQ(owner.calls, 0);
    EXPECT_TRUE(owner.later.isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.calls, 1);
    EXPECT_FALSE(owner.later.isPending());
    // A later request is a new turn's call.
    owner.later.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.calls, 2);
}

TEST(NextTurnCall, APacedCallRunsAtOnceAfterQuietAndSoonerRequestsWaitOutTheInterval)
{
    int calls = 0;
    QObject context;
    NextTurnCall paced(&context, [&] { ++calls; }, 40);
    paced.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "the first runs on the next turn";

    QElapsedTimer since;
    since.start();
    paced.request();
    paced.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1) << "asked again within the interval";
    while (calls < 2 && since.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(calls, 2) << "the requests of the interval run once";
    EXPECT_GE(since.elapsed(), 30);
}

TEST(NextTurnCall, ARequestFromTheCallItselfRunsOnTheFollowingTurn)
{
    int calls = 0;
    QObject context;
    std::unique_ptr<NextTurnCall> later;
    later = std::make_unique<NextTurnCall>(&context, [&] {
        if (++calls == 1)
            later->request();
    });
    later->request();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(later->isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
}

TEST(NextTurnCall, NothingRunsOnceTheOwnerIsGone)
{
    int calls = 0;
    {
        QObject context;
        NextTurnCall later(&context, [&] { ++calls; });
        later.request();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace tolvik
