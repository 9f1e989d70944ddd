#include "support/auth_provider_override.h"
#include "support/pump_until.h"
#include "screens/auth/post_login_sync_screen.h"

#include "core/config/app_constants.h"
#include "providers/auth/auth_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

class PostLoginSyncTest : public ::testing::Test
{
protected:
    PostLoginSyncTest()
    {
        client = test::hostedAuthClientOverStandIn(backend, storage);
        service = std::make_shared<SupabaseAuthService>(client.get());
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      supabaseAuthServiceProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<SupabaseAuthServiceHolder>(service);
                      }),
                      test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
                  });
    }
    ~PostLoginSyncTest() override
    {
        screen.reset();
        scope.reset();
        test::hideFromProcess(*client);
        // What hostedAuthClientOverStandIn pointed at the stand-in.
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void signIn()
    {
        const auto account = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        AuthNotifier& auth = scope->read(authProvider);
        test::waitForTask(auth.signInWithPassword(account.email, account.password));
        ASSERT_TRUE(test::pumpUntil([&auth] { return auth.state().user.has_value(); }));
        userId = account.userId;
        backend->clearRequestLog();
    }

    // A sync that reports `reports` and then succeeds.
    PostLoginSyncSteps stepsReporting(QList<QPair<double, QString>> reports)
    {
        PostLoginSyncSteps steps;
        steps.initialSync = [this, reports](QString user,
                                            PostLoginSyncSteps::Progress progress) -> QCoro::Task<void> {
            syncedFor.append(user);
            for (const auto& [fraction, text] : reports)
                progress(fraction, text);
            co_return;
        };
        steps.prefetchAll = [this] { ++prefetches; };
    steps.whenWorkspaceChosen = [](QObject*, std::function<void()> then) { then(); };
        steps.whenWorkspaceChosen = [](QObject*, std::function<void()> then) { then(); };
        return steps;
    }

    void open(PostLoginSyncSteps steps)
    {
        screen = std::make_unique<PostLoginSyncScreen>(*scope, [this](const QString& to) { visited.append(to); },
                                                       std::move(steps));
        screen->resize(800, 600);
        screen->show();
    }

    int seedPosts()
    {
        int n = 0;
        for (const auto& request : backend->requestLog())
            n += request.method == "POST" && request.path == QLatin1String("/api/v1/onboarding/seed") ? 1 : 0;
        return n;
    }

    QString labelText(const char* name)
    {
        auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(screen.get()) ? label->text() : QString();
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    Preferences& prefs = test::freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    std::unique_ptr<HostedAuthClient> client;
    std::shared_ptr<SupabaseAuthService> service;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<PostLoginSyncScreen> screen;
    QString userId;
    QStringList visited;
    QStringList syncedFor;
    int prefetches = 0;
};

TEST(PostLoginSyncPercentTest, PercentIsCutNotRounded)
{
    const QPair<double, const char*> cases[] = {{0, "0%"}, {0.05, "5%"}, {0.55, "55%"}, {0.999, "99%"}, {1.0, "100%"}};
    for (const auto& [progress, text] : cases)
        EXPECT_EQ(PostLoginSyncScreen::percentText(progress), QString::fromLatin1(text)) << progress;
    EXPECT_DOUBLE_EQ(InitialSyncProgress::batchFraction(1, 4), 0.35);
    EXPECT_EQ(InitialSyncProgress::batchText(3, 7), QStringLiteral("Preparing your messages… 3 / 7"));
}

TEST_F(PostLoginSyncTest, ANewAccountIsSeededOnceThenSyncedAndOpensTasks)
{
    signIn();
    open(stepsReporting({{0.05, QStringLiteral("Syncing chats...")}, {1.0, QStringLiteral("All set!")}}));
    ASSERT_TRUE(test::pumpUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});
    // The landing lights the tasks section, as a rail tap would.
    EXPECT_EQ(scope->read(navigationProvider).state().activeFeature, QStringLiteral("tasks"));
    EXPECT_EQ(seedPosts(), 1);
    EXPECT_EQ(syncedFor, QStringList{userId});
    EXPECT_EQ(prefetches, 1);
    EXPECT_EQ(screen->statusText(), QStringLiteral("All set!"));

    // The stand-in now says "done": the next page sends no seed request.
    backend->clearRequestLog();
    visited.clear();
    open(stepsReporting({}));
    ASSERT_TRUE(test::pumpUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(seedPosts(), 0);
}

TEST_F(PostLoginSyncTest, OnlyNotStartedOrFailedSendTheSeedRequest)
{
    signIn();
    struct Case
    {
        int status;
        QByteArray body;
        int posts;
    };
    const Case cases[] = {
        {200, R"({"seed_status":"not_started"})", 1}, {200, R"({"seed_status":"failed"})", 1},
        {200, R"({"seed_status":"done"})", 0},        {200, R"({"seed_status":"running"})", 0},
        {200, R"({})", 0},                            {200, "not json", 0},
        {500, R"({"seed_status":"not_started"})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString() + " " + std::to_string(c.status));
        backend->clearOverrides();
        backend->clearRequestLog();
        visited.clear();
        devbackend::ScriptedAnswer answer;
        answer.status = c.status;
        answer.headers = {{"Content-Type", "application/json"}};
        answer.body = c.body;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/onboarding/seed/status"), answer);
        open(stepsReporting({{1.0, QStringLiteral("All set!")}}));
        ASSERT_TRUE(test::pumpUntil([this] { return !visited.isEmpty(); }));
        EXPECT_EQ(seedPosts(), c.posts);
        EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});
    }
}

TEST_F(PostLoginSyncTest, ASilentSeedServerTimesOutAndTheSyncGoesOn)
{
    signIn();
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/onboarding/seed/status"), silent);
    open(stepsReporting({{1.0, QStringLiteral("All set!")}}));
    ASSERT_TRUE(test::pumpUntil([this] {
        for (const auto& request : backend->requestLog())
            if (request.path == QLatin1String("/api/v1/onboarding/seed/status"))
                return true;
        return false;
    }));
    // The seed check waits on its answer; nothing moves on meanwhile.
    test::drainEvents();
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_TRUE(syncedFor.isEmpty());
    // The connect and receive limits end the wait.
    for (int i = 0; i < 10 && visited.isEmpty(); ++i) {
        clock.advanceMs(15000);
        test::pumpUntil([this] { return !visited.isEmpty(); }, 100);
    }
    EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});
    EXPECT_EQ(seedPosts(), 0);
    EXPECT_EQ(syncedFor, QStringList{userId});
}

TEST_F(PostLoginSyncTest, ProgressShowsAsReportedAndAFailureCanBeRetried)
{
    signIn();
    Completer<void> gate;
    int attempt = 0;
    PostLoginSyncSteps steps;
    steps.initialSync = [&](QString, PostLoginSyncSteps::Progress progress) -> QCoro::Task<void> {
        const int mine = ++attempt;
        progress(0.999, QStringLiteral("Preparing your messages… 999 / 1000"));
        if (mine == 1) {
            auto wait = gate.task();
            co_await std::move(wait);
            throw std::runtime_error("rooms unavailable");
        }
        throw std::runtime_error("still unavailable");
    };
    steps.prefetchAll = [this] { ++prefetches; };
    steps.whenWorkspaceChosen = [](QObject*, std::function<void()> then) { then(); };
    open(std::move(steps));
    ASSERT_TRUE(test::pumpUntil([&] { return attempt == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(labelText("postLoginSyncPercent"), QStringLiteral("99%"));
    EXPECT_EQ(labelText("postLoginSyncStatus"), QStringLiteral("Preparing your messages… 999 / 1000"));

    gate.complete();
    ASSERT_TRUE(test::pumpUntil([this] { return screen->hasFailed(); }));
    EXPECT_EQ(labelText("postLoginSyncFailedTitle"), QStringLiteral("Sync interrupted"));
    EXPECT_EQ(labelText("postLoginSyncFailedDetail"), QStringLiteral("rooms unavailable"));
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_EQ(prefetches, 0);

    const int seedChecks = static_cast<int>(backend->requestLog().size());
    screen->retry();
    // At once: back to the start.
    EXPECT_FALSE(screen->hasFailed());
    EXPECT_EQ(screen->progress(), 0.0);
    EXPECT_EQ(labelText("postLoginSyncPercent"), QStringLiteral("0%"));
    EXPECT_EQ(labelText("postLoginSyncStatus"), QStringLiteral("Restoring messages..."));
    ASSERT_TRUE(test::pumpUntil([this] { return screen->hasFailed(); }));
    EXPECT_EQ(labelText("postLoginSyncFailedDetail"), QStringLiteral("still unavailable"));
    EXPECT_GT(backend->requestLog().size(), seedChecks) << "the seed check runs again";
}

TEST_F(PostLoginSyncTest, TasksOpenOnceTheWorkspaceIsChosenOrAfterTheWait)
{
    signIn();
    // Chosen later: the page stays until then.
    std::function<void()> chosen;
    PostLoginSyncSteps steps = stepsReporting({});
    steps.whenWorkspaceChosen = [&chosen](QObject*, std::function<void()> then) { chosen = std::move(then); };
    open(std::move(steps));
    ASSERT_TRUE(test::pumpUntil([this] { return screen->runsFinished() == 1; }));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(visited.isEmpty());
    chosen();
    EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});

    // The process's own wait: nothing here ever chooses, so the page opens tasks after the wait.
    screen.reset();
    visited.clear();
    PostLoginSyncSteps own = stepsReporting({});
    own.whenWorkspaceChosen = nullptr;
    open(std::move(own));
    ASSERT_TRUE(test::pumpUntil([this] { return screen->runsFinished() == 1; }));
    EXPECT_TRUE(visited.isEmpty());
    clock.advanceMs(kWorkspaceChoiceCapMs - 1);
    EXPECT_TRUE(visited.isEmpty());
    clock.advanceMs(1);
    EXPECT_TRUE(test::pumpUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});
}

TEST_F(PostLoginSyncTest, NobodySignedInOpensTasksAtOnce)
{
    open(stepsReporting({}));
    ASSERT_TRUE(test::pumpUntil([this] { return !visited.isEmpty(); }));
    EXPECT_EQ(visited, QStringList{QStringLiteral("/tasks")});
    EXPECT_TRUE(syncedFor.isEmpty());
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(PostLoginSyncTest, TheFlowAnimatesOnlyWhileThePageIsOnShow)
{
    open(stepsReporting({}));
    EXPECT_TRUE(screen->isFlowing());
    // The router hides a page it leaves without deleting it at once.
    screen->hide();
    EXPECT_FALSE(screen->isFlowing());
    screen->show();
    EXPECT_TRUE(screen->isFlowing());
}

TEST_F(PostLoginSyncTest, LeavingThePageWhileSyncingNavigatesNowhereLater)
{
    signIn();
    Completer<void> gate;
    bool started = false;
    bool ended = false;
    PostLoginSyncSteps steps;
    steps.initialSync = [&](QString, PostLoginSyncSteps::Progress progress) -> QCoro::Task<void> {
        started = true;
        auto wait = gate.task();
        co_await std::move(wait);
        progress(1.0, QStringLiteral("All set!"));
        ended = true;
    };
    steps.prefetchAll = [this] { ++prefetches; };
    steps.whenWorkspaceChosen = [](QObject*, std::function<void()> then) { then(); };
    open(std::move(steps));
    ASSERT_TRUE(test::pumpUntil([&] { return started; }));
    screen.reset();
    gate.complete();
    // The sync runs to its end; what it would have queued runs too.
    ASSERT_TRUE(test::pumpUntil([&] { return ended; }));
    test::drainEvents();
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_EQ(prefetches, 0);
}

} // namespace
} // namespace tolvik
