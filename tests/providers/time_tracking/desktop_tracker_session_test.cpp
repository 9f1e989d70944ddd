// The tracker as an account's member: signing out stops it before another account's starts.
#include "providers/time_tracking/desktop_tracker_provider.h"

#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/session/process_context.h"
#include "services/time_tracking/time_entries_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class DesktopTrackerSessionTest : public ::testing::Test
{
protected:
    DesktopTrackerNotifier& trackerOf(test::TestSession& who)
    {
        DesktopTrackerNotifier& notifier = desktopTrackerOf(who.session()).notifier();
        DesktopTrackerNotifier::Synced synced;
        synced.read = [this](const QString& key) { return key == QLatin1String("time-tracker.settings") ? settings : Json(); };
        synced.write = [](const QString&, const Json&) {};
        synced.synced = [] { return true; };
        notifier.bindSynced(std::move(synced));
        return notifier;
    }
    DesktopTrackerNotifier::Inputs inputsOf(test::TestSession& who) const
    {
        return {who.account().userId, true, settings};
    }
    std::vector<TrackerSession> devicesOf(test::TestSession& who)
    {
        return test::waitForTask(TimeEntriesService::of(who.session()).trackerStatus()).sessions;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSession bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    Json settings = Json::parse(R"({"track":true,"reviewedAt":"2026-03-02T10:00:00Z"})");
};

TEST_F(DesktopTrackerSessionTest, SigningOutStopsTheTrackerBeforeTheNextAccountsStarts)
{
    DesktopTrackerNotifier& first = trackerOf(ada);
    // A session runs its own user only.
    test::waitForTask(first.evaluate(inputsOf(bob)));
    EXPECT_FALSE(first.run());

    test::waitForTask(first.evaluate(inputsOf(ada)));
    ASSERT_TRUE(first.run());
    EXPECT_TRUE(first.state().running);
    const QString firstFolder = first.run()->files().folder();
    EXPECT_TRUE(firstFolder.endsWith(QStringLiteral("/time-tracker/") + ada.account().userId));
    ASSERT_TRUE(test::pumpUntil([&] { return !devicesOf(ada).empty(); }, 10000)) << "the first post says tracking runs";

    // Sign-out's first slot: the last post says tracking stopped, the files are written.
    AccountSlotContext leaving;
    leaving.oldUserId = ada.account().userId;
    test::waitForTask(ada.session().teardown().run(AccountSlot::DesktopTrackerStop, leaving));
    EXPECT_FALSE(first.run());
    EXPECT_FALSE(first.state().running);
    EXPECT_TRUE(devicesOf(ada).empty());
    EXPECT_TRUE(QFile::exists(firstFolder + QStringLiteral("/activities.json")));
    EXPECT_TRUE(QFile::exists(firstFolder + QStringLiteral("/queue.json")));
    // Nothing starts again in the leaving account.
    test::waitForTask(first.evaluate(inputsOf(ada)));
    EXPECT_FALSE(first.run());

    DesktopTrackerNotifier& second = trackerOf(bob);
    test::waitForTask(second.evaluate(inputsOf(bob)));
    ASSERT_TRUE(second.run());
    EXPECT_NE(second.run()->files().folder(), firstFolder);
    test::waitForTask(second.shutdownForSignOut());
}

} // namespace
} // namespace tolvik
