#include "providers/agents/agent_task_list_notifier.h"

#include "agents/agent_task_routes.h"
#include "core/config/app_constants.h"
#include "database/cache/app_cache_database.h"
#include "database/cache_test_support.h"
#include "dev_backend.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "platform/host_channels.h"
#include "platform/secure_store.h"
#include "services/account/account_cleanup.h"
#include "services/analytics/analytics.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/http/http_transport.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"
#include "services/sync/sync_registry.h"
#include "utils/async/cpu_pool.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QTemporaryDir>

namespace tolvik {

namespace {

inline const Provider<ValueNotifier<std::optional<QString>>> agentWiringUserProvider{
    "agentWiringUserProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};
inline const Provider<ValueNotifier<std::optional<QString>>> agentWiringTeamProvider{
    "agentWiringTeamProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

} // namespace

// The providers as the window builds them, over the process's agent task
// client and cache and Ana's account session (its sync registry and inbox
// router), with Ana signed in to the stand-in; who is signed in and the active
// workspace are set by hand.
class AgentTaskWiringTest : public test::CacheFolderTest
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        design = backend->createTeam(QStringLiteral("Design"), QStringLiteral("company"), ana.userId);
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
        test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
        putRun("r-running", acme, "running", "task-1");
        putRun("r-done", acme, "completed", "task-1");
        putRun("r-pending", acme, "pending", "task-2");
        putRun("r-design", design, "running", "task-1");
        SessionFolders folders;
        const QString root = sessionFiles.path();
        folders.chatDatabaseFile = [root](const QString& userId) {
            QDir().mkpath(QDir(root).absoluteFilePath(userId));
            return QDir(root).absoluteFilePath(userId + QStringLiteral("/brisko_chat.db"));
        };
        folders.mediaCacheRoot = [root](const QString& userId) { return QDir(root).absoluteFilePath(userId + QStringLiteral("/media")); };
        folders.outboxFolder = [root](const QString& userId) { return QDir(root).absoluteFilePath(userId + QStringLiteral("/outbox")); };
        process = std::make_unique<ProcessContext>(ProcessContext{
            Clock::instance(), Scheduler::instance(), Preferences::instance(), HttpTransport::instance(),
            HostChannels::instance(), SecureStore::instance(), Analytics::instance(), cpuPool(), nullptr, nullptr,
            processSlots, std::move(folders)});
        sessions = std::make_unique<SessionHost>(*process);
        SessionCredentials credentials;
        credentials.userId = ana.userId;
        const std::optional<QString> token = ana.accessToken;
        credentials.currentToken = [token] { return token; };
        credentials.freshToken = [token]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> copy = token;
            co_return copy;
        };
        session = test::waitForTask(sessions->begin(std::move(credentials)));
        window = std::make_unique<StateContainer>(WindowOwners{process.get(), sessions.get()});
        scope = std::make_unique<StateContainer>(
            *window, std::vector<ProviderOverride>{
                        ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(agentWiringUserProvider); }),
                        activeWorkspaceTeamIdProvider.overrideWith(
                            [](Watch& w) { return w.watch(agentWiringTeamProvider); }),
                        agentTaskListProvider.inScope(),
                        activeAgentTasksProvider.inScope(),
                        taskAgentRunsProvider.inScope(),
                    });
        scope->read(agentWiringUserProvider).setState(ana.userId);
        scope->read(agentWiringTeamProvider).setState(acme);
    }
    void TearDown() override
    {
        scope.reset();
        window.reset();
        if (sessions->current())
            test::waitForTask(sessions->end());
        sessions.reset();
        test::waitForTask(AppCacheDatabase::instance().close());
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void putRun(const char* id, const QString& team, const char* status, const char* task)
    {
        devbackend::standInPutAgentRun(
            backend->store(), Json{{"id", id}, {"user_id", ana.userId.toStdString()}, {"prompt", "p"},
                                   {"status", status}, {"team_id", team.toStdString()}, {"owning_task_id", task},
                                   {"kind", "automation"}, {"created_at", "2026-03-04T05:06:07Z"}});
    }
    static QStringList idsOf(const QList<AgentTask>& runs)
    {
        QStringList ids;
        for (const AgentTask& run : runs)
            ids.append(run.id());
        return ids;
    }
    QStringList active() { return idsOf(scope->read(activeAgentTasksProvider).state()); }

    test::DevBackendFixture backend;
    test::DevBackendAccount ana;
    QString acme, design;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    QTemporaryDir sessionFiles;
    AccountSlots processSlots;
    std::unique_ptr<ProcessContext> process;
    std::unique_ptr<SessionHost> sessions;
    AccountSession* session = nullptr;
    std::unique_ptr<StateContainer> window;
    std::unique_ptr<StateContainer> scope;
};

namespace {

TEST_F(AgentTaskWiringTest, ActiveRunsFollowTheListTheWorkspaceAndTheSignedInUser)
{
    EXPECT_TRUE(active().isEmpty()); // still loading
    ASSERT_TRUE(test::pumpUntil([this] { return active().size() == 2; }));
    EXPECT_EQ(active(), (QStringList{QStringLiteral("r-pending"), QStringLiteral("r-running")}));
    // The domain is registered once, under its name.
    ASSERT_EQ(session->syncRegistry().all().size(), 1);
    EXPECT_EQ(session->syncRegistry().all().front().name, QStringLiteral("agent_tasks"));

    // A run finishing on the backend leaves the active runs through its event.
    ASSERT_TRUE(test::pumpUntil([this] { return !scope->read(agentTaskListProvider).isCatchingUp(); }));
    putRun("r-running", acme, "completed", "task-1");
    session->inboxRouter().route(QStringLiteral("agent.run"), QStringLiteral("agent_tasks"),
                                 Json{{"run_id", "r-running"}, {"user_id", ana.userId.toStdString()},
                                      {"team_id", acme.toStdString()}, {"status", "completed"}},
                                 ana.userId);
    ASSERT_TRUE(test::pumpUntil([this] { return active() == QStringList{QStringLiteral("r-pending")}; }));

    scope->read(agentWiringTeamProvider).setState(design);
    ASSERT_TRUE(test::pumpUntil([this] { return active() == QStringList{QStringLiteral("r-design")}; }));

    // Signing out empties the list at once.
    scope->read(agentWiringUserProvider).setState(std::nullopt);
    const AgentTaskListState& state = scope->read(agentTaskListProvider).state();
    ASSERT_NE(state.data(), nullptr);
    EXPECT_TRUE(state.data()->isEmpty());
    EXPECT_TRUE(active().isEmpty());
}

TEST_F(AgentTaskWiringTest, ATasksRunsAreFetchedAgainOnAWorkspaceChangeAndDroppedWhenUnwatched)
{
    const QString path = QStringLiteral("/api/v1/agent-tasks/tasks");
    auto& runs = scope->read(taskAgentRunsProvider(QStringLiteral("task-1")));
    int changes = 0;
    QObject context;
    const QMetaObject::Connection watching =
        QObject::connect(&runs, &StateNotifierBase::changed, &context, [&] { ++changes; });
    ASSERT_TRUE(test::pumpUntil([&] { return runs.state().data() != nullptr; }));
    EXPECT_EQ(idsOf(*runs.state().data()), (QStringList{QStringLiteral("r-done"), QStringLiteral("r-running")}));
    const auto asked = backend->requestsTo(path, "GET");
    bool taskQuery = false;
    for (const auto& request : asked)
        taskQuery = taskQuery || request.query == QStringLiteral("limit=200&team_id=") + acme + QStringLiteral("&owning_task_id=task-1");
    EXPECT_TRUE(taskQuery);

    scope->read(agentWiringTeamProvider).setState(design);
    ASSERT_TRUE(test::pumpUntil([&] { return runs.state().data() && runs.state().data()->size() == 1; }));
    EXPECT_EQ(runs.state().data()->first().id(), QStringLiteral("r-design"));

    EXPECT_GE(changes, 2);
    QObject::disconnect(watching);
    ASSERT_TRUE(test::pumpUntil([&] { return !scope->contains(taskAgentRunsProvider(QStringLiteral("task-1"))); }));
}

} // namespace

} // namespace tolvik
