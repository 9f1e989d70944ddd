#include "providers/goals/goals_notifier.h"

#include "dev_backend.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/goals/goals_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

// The window's goals holder over the stand-in: a goal Bo creates reaches Ada's held list through
// the task-change events, and a sign-out leaves the next holder empty.
TEST(GoalsProviderTest, AnotherMembersNewGoalRereadsTheListAndSigningOutStartsAnew)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    test::TestSession bo(process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);
    const QString acme =
        process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    process.backend()->addTeamMember(acme, bo.account().userId, QStringLiteral("member"));

    GoalsNotifier& goals = window.state().read(goalsProvider);
    session.inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return session.gateway().isConnected(); }));
    GoalListQuery query;
    query.teamId = acme;
    test::waitForTask(goals.loadList(query));
    ASSERT_TRUE(goals.state().list(query));
    EXPECT_TRUE(goals.state().list(query)->items.isEmpty());

    GoalsService boGoals(BackendJsonClient(bo.session().credentials().currentToken),
                         [&] { return std::optional<QString>(bo.account().userId); });
    const Goal created = test::waitForTask(boGoals.createGoal(QStringLiteral("key-1"), acme));
    // The event waits out its batch window on the process clock, then the list is read again.
    ASSERT_TRUE(test::pumpUntil([&] {
        process.clock().advanceMs(50);
        const GoalList* list = goals.state().list(query);
        return list && !list->items.isEmpty();
    }));
    EXPECT_EQ(goals.state().list(query)->items.first().id(), created.id());

    QPointer<GoalsNotifier> before(&goals);
    window.signOut();
    GoalsNotifier& next = window.state().read(goalsProvider);
    EXPECT_TRUE(next.state().lists.isEmpty());
    EXPECT_TRUE(!before || before->isDisposed()) << "the last user's holder is disposed";
    test::waitForTask(next.loadList(query));
    EXPECT_TRUE(next.state().lists.isEmpty()) << "signed out, nothing is read";
}

// Lets the app's clock move on (the gateway's retries wait on it) until `done` holds.
bool goalsProviderSpendUntil(test::TestProcessContext& process, const std::function<bool()>& done)
{
    for (int spent = 0; !done() && spent < 60000; spent += 250) {
        process.clock().advanceMs(250);
        test::pumpUntil(done, 200);
    }
    return done();
}

TEST(GoalsProviderTest, AListFirstReadWhileTheBackendIsAwayLoadsByItselfOnTheReconnect)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);
    const QString acme =
        process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
    devbackend::standInPutTask(process.backend()->store(),
                               Json{{"id", "g1"}, {"title", "Ship"}, {"team_id", acme.toStdString()},
                                    {"created_by", ada.account().userId.toStdString()}, {"planning_role", "goal"},
                                    {"status", "todo"}, {"visibility", "team"}});

    GoalsNotifier& goals = window.state().read(goalsProvider);
    session.inboxRouter().startForCurrentUser();
    ASSERT_TRUE(test::pumpUntil([&] { return session.gateway().isConnected(); }));
    process.backend().stop();
    GoalListQuery query;
    query.teamId = acme;
    spawn(goals.loadList(query), "goals test read");
    const auto list = [&] { return goals.state().list(query); };
    ASSERT_TRUE(goalsProviderSpendUntil(process, [&] { return list() && list()->error && !list()->loading; }));
    EXPECT_FALSE(list()->loaded);
EXPECT_TRUE(list()->noAnswer) << "no answer came: offline, not a failure of the service";
EXPECT_TRUE(list()->notLoadedOffline());

    process.backend().startAgain();
    ASSERT_TRUE(goalsProviderSpendUntil(process, [&] { return list() && list()->loaded && !list()->loading; }))
        << "the gateway's reconnect reads the list again by itself";
    ASSERT_EQ(list()->items.size(), 1);
    EXPECT_FALSE(list()->error);
EXPECT_FALSE(list()->notLoadedOffline());
    window.signOut();
}

} // namespace
} // namespace tolvik
