#pragma once

#include "database/teams/team_cache_helper.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/sync/sync_registry.h"
#include "services/teams/team_event_feed.h"
#include "support/teams_backend_fixture.h"
#include "utils/prefs/preferences.h"

#include <memory>

namespace tolvik::test {

// Alice's and Bob's teams on the stand-in, the process's team service, team
// cache and event feed pointed at this test, and a window state to read them.
class TeamsWiringTest : public TeamsBackendTest
{
protected:
    void SetUp() override
    {
        TeamsBackendTest::SetUp();
        Preferences::resetForTesting();
        SyncRegistry::instance().clearForTesting();
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        signedIn = alice;
        service = std::make_unique<TeamService>(teamServiceOptions());
        TeamService::setInstanceForTesting(service.get());
        TeamCacheHelper::setInstanceForTesting(&cache);
        TeamEventFeed::setInstanceForTesting(&feed);
    }
    void TearDown() override
    {
        state.reset();
        // Let an opening started by the holders finish before the helper goes
        // (its schema steps are virtual).
        waitForTask(cache.database());
        waitForTask(cache.close());
        TeamService::setInstanceForTesting(nullptr);
        TeamCacheHelper::setInstanceForTesting(nullptr);
        TeamEventFeed::setInstanceForTesting(nullptr);
        SyncRegistry::instance().clearForTesting();
        TeamsBackendTest::TearDown();
    }

    // The team service acts for whoever the window state has signed in.
    virtual TeamServiceOptions teamServiceOptions()
    {
        TeamServiceOptions options;
        options.currentUserId = [this] { return user().userId(); };
        options.accessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> token = serviceToken();
            co_return token;
        };
        return options;
    }
    // The token the team service sends.
    virtual std::optional<QString> serviceToken() { return clientToken(); }

    TeamsUserSource& user() { return state->read(teamsUserProvider); }
    TeamsListNotifier& teams() { return state->read(myTeamsProvider); }

    void signInAndFetch(const DevBackendAccount& account)
    {
        user().setUserId(account.userId);
        ASSERT_TRUE(teamsWiringSpinUntil([&] { return teams().state().fetchedForUserId == account.userId; }));
    }
    void signInAlice() { signInAndFetch(alice); }

    DevBackendAccount alice;
    DevBackendAccount bob;
    TeamCacheHelper cache;
    TeamEventFeed feed;
    std::unique_ptr<TeamService> service;
    std::unique_ptr<StateContainer> state = std::make_unique<StateContainer>();
};

} // namespace tolvik::test
