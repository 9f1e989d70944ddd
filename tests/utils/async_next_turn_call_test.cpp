#include "utils/async/next_turn_call.h"

#include <QCoreApplication>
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
