#include "core/routing/location_history.h"
#include "providers/routing/nested_popup_open_notifier.h"
#include "providers/state/state_container.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class LocationHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override { LocationHistory::resetForTesting(); }
    void TearDown() override { LocationHistory::resetForTesting(); }
    LocationHistory& history() { return LocationHistory::instance(); }
};


TEST_F(LocationHistoryTest, RecordSkipsRepeatsAndKeepsTheLastFifty)
{
    history().record(QStringLiteral("/a"));
    history().record(QStringLiteral("/a"));
    history().record(QStringLiteral("/b"));
    EXPECT_EQ(history().entries(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));

    for (int i = 0; i < 49; ++i)
        history().record(QStringLiteral("/x%1").arg(i));
    ASSERT_EQ(history().entries().size(), LocationHistory::kLimit);
    EXPECT_EQ(history().entries().first(), QStringLiteral("/b"));
    EXPECT_EQ(history().entries().last(), QStringLiteral("/x48"));
}

TEST(LocationHistory, BackDropsTheCurrentRunAndKeepsTheTarget)
{
    LocationHistory history({QStringLiteral("/x"), QStringLiteral("/y"), QStringLiteral("/y")});
    EXPECT_EQ(history.back(QStringLiteral("/y")), QStringLiteral("/x"));
    EXPECT_EQ(history.entries(), QStringList{QStringLiteral("/x")});
    // Asking again from the same place answers the same target.
    EXPECT_EQ(history.back(QStringLiteral("/y")), QStringLiteral("/x"));

    LocationHistory empty;
    EXPECT_EQ(empty.back(QStringLiteral("/y")), std::nullopt);
    LocationHistory onlyCurrent({QStringLiteral("/y")});
    EXPECT_EQ(onlyCurrent.back(QStringLiteral("/y")), std::nullopt);
    EXPECT_TRUE(onlyCurrent.entries().isEmpty());
}

TEST_F(LocationHistoryTest, ReplaceLast)
{
    history().replaceLast(QStringLiteral("/home/i2"));
    EXPECT_TRUE(history().entries().isEmpty());
    history().record(QStringLiteral("/home"));
    history().record(QStringLiteral("/home/i1"));
    history().replaceLast(QStringLiteral("/home/i2"));
    EXPECT_EQ(history().entries(), (QStringList{QStringLiteral("/home"), QStringLiteral("/home/i2")}));
    history().replaceLast(QStringLiteral("/home"));
    EXPECT_EQ(history().entries(), QStringList{QStringLiteral("/home")});
}

TEST(NestedPopupOpenNotifier, NotifiesOnlyRealChanges)
{
    StateContainer container;
    auto& notifier = container.read(nestedPopupOpenProvider);
    int changes = 0;
    QObject::connect(&notifier, &StateNotifierBase::changed, [&changes] { ++changes; });
    notifier.set(false);
    notifier.set(true);
    notifier.set(true);
    EXPECT_TRUE(notifier.state());
    notifier.set(false);
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace tolvik
