#include "providers/dashboard/needs_you_filters_provider.h"

#include "dev_backend.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "support/test_session.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class NeedsYouFiltersProviderTest : public ::testing::Test
{
protected:
    NeedsYouFiltersProviderTest() { window.signIn(ada); }

    StateContainer& root() { return window.state(); }
    SyncedPreferencesNotifier& synced() { return root().read(syncedPreferencesProvider); }
    NeedsYouFilters current() { return root().read(needsYouFiltersProvider).state(); }
    Json stored()
    {
        const Json& values = synced().state().values;
        const auto it = values.find("dashboard.needs-you.filters");
        return it == values.end() ? Json() : *it;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(NeedsYouFiltersProviderTest, FollowsTheStoreAndSavesOnlyWhatIsSet)
{
    EXPECT_EQ(current(), NeedsYouFilters{});
    // An unusable stored value reads as the default.
    synced().set(QStringLiteral("dashboard.needs-you.filters"), {{"group", "team"}, {"kind", "Decide"}});
    EXPECT_EQ(current(), NeedsYouFilters{});
    synced().set(QStringLiteral("dashboard.needs-you.filters"), {{"group", "goal"}});
    EXPECT_EQ(current(), (NeedsYouFilters{NeedsYouGroup::goal, std::nullopt}));

    saveNeedsYouFilters(root(), current().withKind(AttentionKind::review));
    EXPECT_EQ(current(), (NeedsYouFilters{NeedsYouGroup::goal, AttentionKind::review}));
    EXPECT_EQ(stored(), (Json{{"group", "goal"}, {"kind", "review"}}));

    saveNeedsYouFilters(root(), NeedsYouFilters{});
    EXPECT_EQ(stored(), Json::object());
    EXPECT_EQ(current(), NeedsYouFilters{});
}

} // namespace
} // namespace tolvik
