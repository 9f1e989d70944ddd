#pragma once

#include "database/teams/team_cache_helper.h"
#include "platform/host_channels.h"
#include "platform/secure_store.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/account/account_cleanup.h"
#include "services/analytics/analytics.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"
#include "services/sync/sync_registry.h"
#include "services/teams/team_event_feed.h"
#include "services/users/user_service.h"
#include "support/teams_backend_fixture.h"
#include "utils/async/cpu_pool.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace tolvik::test {

// Alice's and Bob's teams on the stand-in, and a window state over an account session whose
// team service, team cache and event feed are this test's (the session is handed them; the
// rest of its members it makes under a temporary folder).
class TeamsWiringTest : public TeamsBackendTest
{
protected:
    void SetUp() override
    {
        TeamsBackendTest::SetUp();
        Preferences::resetForTesting();
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        signedIn = alice;
        service = std::make_unique<TeamService>(teamServiceOptions());
        process = std::make_unique<ProcessContext>(ProcessContext{
            Clock::instance(), Scheduler::instance(), Preferences::instance(), HttpTransport::instance(),
            HostChannels::instance(), SecureStore::instance(), Analytics::instance(), cpuPool(), nullptr, nullptr,
            processSlots, teamsWiringFolders(sessionFiles.path())});
        sessions = std::make_unique<SessionHost>(*process);
        sessions->setBorrower([this] {
            SessionBorrowed lent;
            lent.teams = service.get();
            lent.teamCache = &cache;
            lent.teamEvents = &feed;
            lent.syncRegistry = &registry;
            lent.users = lentUsers;
            return lent;
        });
        state = std::make_unique<StateContainer>(WindowOwners{process.get(), sessions.get()});
        beginSession(alice);
    }
    void TearDown() override
    {
        state.reset();
        if (sessions && sessions->current())
            waitForTask(sessions->end());
        sessions.reset();
        // Let an opening started by the holders finish before the helper goes
        // (its schema steps are virtual).
        waitForTask(cache.database());
        waitForTask(cache.close());
        TeamsBackendTest::TearDown();
    }

    // The window's session for `account` (the holders built over another's are let go).
    void beginSession(const DevBackendAccount& account)
    {
        SessionCredentials credentials;
        credentials.userId = account.userId;
        const std::optional<QString> token = account.accessToken;
        credentials.currentToken = [token] { return token; };
        credentials.freshToken = [token]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> copy = token;
            co_return copy;
        };
        waitForTask(sessions->begin(std::move(credentials)));
    }

    static SessionFolders teamsWiringFolders(const QString& root)
    {
        SessionFolders folders;
        folders.chatDatabaseFile = [root](const QString& userId) {
            QDir().mkpath(QDir(root).absoluteFilePath(userId));
            return QDir(root).absoluteFilePath(userId + QStringLiteral("/brisko_chat.db"));
        };
        folders.mediaCacheRoot = [root](const QString& userId) {
            return QDir(root).absoluteFilePath(userId + QStringLiteral("/media"));
        };
        folders.outboxFolder = [root](const QString& userId) {
            return QDir(root).absoluteFilePath(userId + QStringLiteral("/outbox"));
        };
        return folders;
    }

    // The team service acts for whoever the window state has signed in.
    virtual TeamServiceOptions teamServiceOptions()
    {
        TeamServiceOptions options;
        options.transport = &HttpTransport::instance();
        options.cache = &cache;
        options.currentUserId = [this] { return user().userId(); };
        options.accessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> token = serviceToken();
            co_return token;
        };
        // Its JSON calls speak with what BackendJsonClient sent before: the fixture's client token.
        options.currentToken = [this] { return clientToken(); };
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
    TeamEventFeed feed;
    SyncRegistry registry; // the session's, lent
    std::unique_ptr<TeamService> service;
    // A user service for the session, when a test sets one before SetUp; none: the session's own.
    UserService* lentUsers = nullptr;
    QTemporaryDir sessionFiles;
    AccountSlots processSlots;
    std::unique_ptr<ProcessContext> process;
    std::unique_ptr<SessionHost> sessions;
    std::unique_ptr<StateContainer> state;
};

} // namespace tolvik::test
