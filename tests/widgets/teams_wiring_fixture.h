#pragma once

#include "core/config/app_constants.h"
#include "database/cache_test_support.h"
#include "database/teams/team_cache_helper.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/sync/sync_registry.h"
#include "services/teams/team_event_feed.h"
#include "services/teams/team_service.h"
#include "support/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace tolvik::test {

inline bool teamsWiringSpinUntil(const std::function<bool()>& done, int capMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < capMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Alice's teams on the in-process stand-in, the process's team service, team
// cache and event feed pointed at this test, and a window state to read them.
class TeamsWiringTest : public CacheFolderTest
{
protected:
    void SetUp() override
    {
        url = backend.baseUrl().toString();
        AppConstants::setBackendUrl(url);
        HttpTransport::setTrustedHosts({url});
        Preferences::resetForTesting();
        SyncRegistry::instance().clearForTesting();
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        TeamServiceOptions options;
        options.currentUserId = [this] { return state->read(teamsUserProvider).userId(); };
        options.accessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(alice.accessToken);
        };
        service = std::make_unique<TeamService>(options);
        TeamService::setInstanceForTesting(service.get());
        BackendJsonClient::setAccessTokenSource([this] { return std::optional<QString>(alice.accessToken); });
        TeamCacheHelper::setInstanceForTesting(&cache);
        TeamEventFeed::setInstanceForTesting(&feed);
    }
    void TearDown() override
    {
        state.reset();
        waitForTask(cache.database());
        waitForTask(cache.close());
        BackendJsonClient::setAccessTokenSource({});
        TeamService::setInstanceForTesting(nullptr);
        TeamCacheHelper::setInstanceForTesting(nullptr);
        TeamEventFeed::setInstanceForTesting(nullptr);
        SyncRegistry::instance().clearForTesting();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    TeamsListNotifier& teams() { return state->read(myTeamsProvider); }

    void signInAlice()
    {
        state->read(teamsUserProvider).setUserId(alice.userId);
        ASSERT_TRUE(teamsWiringSpinUntil([&] { return teams().state().fetchedForUserId == alice.userId; }));
    }

    DevBackendFixture backend;
    QString url;
    DevBackendAccount alice;
    DevBackendAccount bob;
    TeamCacheHelper cache;
    TeamEventFeed feed;
    std::unique_ptr<TeamService> service;
    std::unique_ptr<StateContainer> state = std::make_unique<StateContainer>();
};

} // namespace tolvik::test
