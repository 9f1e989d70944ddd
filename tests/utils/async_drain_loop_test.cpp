#include "utils/async/drain_loop.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DrainLoop, OneLoopRunsAndLaterJoinersShareItsEnd)
{
    DrainLoop books;
    std::vector<quint64> started;
    const Completer<> first = books.join([&](quint64 loop) { started.push_back(loop); });
    const Completer<> second = books.join([&](quint64 loop) { started.push_back(loop); });
    EXPECT_EQ(started, std::vector<quint64>{1});
    ASSERT_TRUE(books.running());
    // Both callers wait for the same end.
    Completer<> end = *books.running();
    end.complete();
    EXPECT_TRUE(first.isDone());
    EXPECT_TRUE(second.isDone());
    books.finish(1);
    EXPECT_FALSE(books.running());
}

TEST(DrainLoop, AFormerLoopEndingLeavesTheNewerOneAlone)
{
    DrainLoop books;
    std::vector<quint64> started;
    const Completer<> former = books.join([&](quint64 loop) { started.push_back(loop); });
    // Another user: the former loop is forgotten and a new one starts.
    books.reset();
    const Completer<> newer = books.join([&](quint64 loop) { started.push_back(loop); });
    EXPECT_EQ(started, (std::vector<quint64>{1, 2}));
    books.finish(1);
    ASSERT_TRUE(books.running());
    EXPECT_FALSE(books.running()->isDone());
    books.finish(2);
    EXPECT_FALSE(books.running());
}

TEST(DrainLoop, ALoopThatEndsWhileStartingIsStillHeard)
{
    DrainLoop books;
    const Completer<> end = books.join([&](quint64 loop) {
        Completer<> done = *books.running();
        done.complete();
        books.finish(loop);
    });
    EXPECT_TRUE(end.isDone());
    EXPECT_FALSE(books.running());
}

} // namespace
} // namespace tolvik
