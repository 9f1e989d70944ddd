#include "app_bootstrap/startup/app_env.h"
#include "app_bootstrap/application.h"
#include "app_bootstrap/env_file_variable.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/portal_global_hot_keys.h"
#include "app_bootstrap/startup/startup_hooks.h"
#include "app_bootstrap/startup_steps.h"
#include "app_bootstrap/startup/supabase_ready.h"
#include "core/config/app_constants.h"
#include "core/startup/copilot_activation.h"
#include "core/theme/theme_controller.h"
#include "platform/linux/linux_cli_setup.h"
#include "services/analytics/crash_reporter.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"
#include "services/users/gateway_identity_service.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/process_tokens.h"
#include "support/fakes/recording_analytics.h"
#include "support/fakes/recording_host_channels.h"
#include "support/pump_until.h"
#include "support/ui/application_look_guard.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <stdexcept>

namespace tolvik {
namespace {

bool startupWriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text);
    return true;
}

bool startupAnyWindowVisible()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            return true;
    }
    return false;
}

class StartupSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppEnv::resetCurrentForTesting();
        StartupHooks::resetForTesting();
    }
    void TearDown() override
    {
        AppEnv::resetCurrentForTesting();
        StartupHooks::resetForTesting();
        // A started application leaves its theme on the QApplication (`look` puts it back)
        // and the process pointed at the .env's servers.
        ThemeController::instance().setBrightness(Brightness::Light);
        AppConstants::setBackendUrl(QString());
        AppConstants::setStorageUrl(QString());
        HttpTransport::setTrustedHosts({});
    }

    test::ApplicationLookGuard look;
    QTemporaryDir dir;
};

// The acceptance case: an empty key or no file at all stops start-up with the
// exact message, no window and a non-zero status.
TEST_F(StartupSequenceTest, MissingCredentialsEndStartWithoutAWindow)
{
    const QString emptyKey = dir.filePath(QStringLiteral("empty.env"));
    ASSERT_TRUE(startupWriteFile(emptyKey, "SUPABASE_URL=http://127.0.0.1:8787\nSUPABASE_ANON_KEY=\n"));
    const QString noKey = dir.filePath(QStringLiteral("nokey.env"));
    ASSERT_TRUE(startupWriteFile(noKey, "SUPABASE_URL=http://127.0.0.1:8787\n"));
    const QString missing = dir.filePath(QStringLiteral("absent.env"));
    const QString expected = QStringLiteral("SUPABASE_URL and SUPABASE_ANON_KEY must be set in .env. Copy .env.example "
                                            "to .env and fill in your Supabase credentials.");

    for (const QString& path : {emptyKey, noKey, missing}) {
        SCOPED_TRACE(path.toStdString());
        test::RecordingHostChannels channels;
        test::EnvFileVariable variable(path);
        Application application(LaunchOptions{});
        const int status = application.run();
        EXPECT_NE(status, 0);
        EXPECT_EQ(application.failureText(), expected);
        EXPECT_EQ(application.mainWindow(), nullptr);
        EXPECT_FALSE(startupAnyWindowVisible());
        EXPECT_FALSE(AppEnv::hasCurrent());
    }
}

// The same, seen from outside: the built program as a child process.
TEST_F(StartupSequenceTest, TheProgramPrintsTheFatalMessageAndExitsNonZero)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/tolvik"));
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "the tolvik program is not built next to the tests";
    const QString envPath = dir.filePath(QStringLiteral("app.env"));
    ASSERT_TRUE(startupWriteFile(envPath, "SUPABASE_URL=http://127.0.0.1:1\nSUPABASE_ANON_KEY=\n"));
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("TOLVIK_ENV_FILE"), envPath);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                    .contains(QStringLiteral("SUPABASE_URL and SUPABASE_ANON_KEY must be set in .env. Copy .env.example "
                                             "to .env and fill in your Supabase credentials.")));
}

// The acceptance case: a sub-window runs its entry alone.
TEST_F(StartupSequenceTest, SubWindowArgumentsReachOnlyTheSubWindowEntry)
{
    QString error;
    const auto options = LaunchOptions::parse(
        {QStringLiteral("multi_window"), QStringLiteral("3"), QStringLiteral("tolvik.tracker_window")}, &error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->mode, LaunchOptions::Mode::SubWindow);

    test::RecordingHostChannels channels;
    QStringList received;
    StartupHooks::instance().runSubWindow = [&received](const QStringList& args) {
        received = args;
        return 7;
    };
    int envReads = 0;
    Application::StartOptions start;
    start.envLoader = [&envReads]() -> AppEnv {
        ++envReads;
        throw AppEnvError(AppEnv::missingCredentialsMessage());
    };
    Application application(*options, start);
    EXPECT_EQ(application.run(), 7);
    QCoreApplication::processEvents();
    EXPECT_EQ(received, QStringList({QStringLiteral("multi_window"), QStringLiteral("3"),
                                     QStringLiteral("tolvik.tracker_window")}));
    EXPECT_TRUE(channels.callsTo(QString::fromLatin1(startup_steps::kNotificationsChannel)).isEmpty());
    EXPECT_TRUE(channels.calls().isEmpty());
    EXPECT_EQ(envReads, 0);
    EXPECT_EQ(application.mainWindow(), nullptr);
}

TEST_F(StartupSequenceTest, OnlyALeadingMultiWindowMakesASubWindow)
{
    struct Case
    {
        QStringList args;
        LaunchOptions::Mode mode;
    };
    const QList<Case> cases{
        {{}, LaunchOptions::Mode::Run},
        {{QStringLiteral("multi_window")}, LaunchOptions::Mode::SubWindow},
        {{QStringLiteral("multi_window"), QStringLiteral("1"), QStringLiteral("other.role")}, LaunchOptions::Mode::SubWindow},
        {{QStringLiteral("--dark")}, LaunchOptions::Mode::Run},
    };
    for (const Case& c : cases) {
        QString error;
        const auto options = LaunchOptions::parse(c.args, &error);
        ASSERT_TRUE(options) << c.args.join(u' ').toStdString();
        EXPECT_EQ(options->mode, c.mode) << c.args.join(u' ').toStdString();
    }
    QString error;
    EXPECT_FALSE(LaunchOptions::parse({QStringLiteral("--dark"), QStringLiteral("multi_window")}, &error));
}

TEST_F(StartupSequenceTest, TheMainWindowTellsTheHostItIsReadyAndMirrorsTheSettings)
{
    test::RecordingHostChannels channels;
    Preferences::resetForTesting();
    Preferences::instance().setString(QStringLiteral("brisko_app_env"), QStringLiteral("production"));
    Application::StartOptions start;
    start.envLoader = [] {
        QHash<QString, QString> values{{QStringLiteral("SUPABASE_URL"), QStringLiteral("http://127.0.0.1:9")},
                                       {QStringLiteral("SUPABASE_ANON_KEY"), QStringLiteral("anon")},
                                       {QStringLiteral("BACKEND_URL"), QStringLiteral("http://127.0.0.1:9")}};
        return AppEnv::fromValues(values);
    };
    start.rootOptions.criticalStart = []() -> QCoro::Task<void> { co_return; };
    start.rootOptions.deferredStart = []() -> QCoro::Task<void> { co_return; };
    start.rootOptions.updateGate = false;
    start.rootOptions.routerSources = [] { return RouterSources{}; };
    Application application(LaunchOptions{}, start);
    ASSERT_TRUE(application.start());
    QCoreApplication::processEvents();
    EXPECT_EQ(channels.callsTo(QString::fromLatin1(startup_steps::kNotificationsChannel), QStringLiteral("appReady")).size(), 1);
    // The stored session is read once the splash is on screen.
    ASSERT_TRUE(test::tryUntil([&] { return bool(supabase_ready::isSupabaseReady()); }, 5000));
    Preferences& prefs = Preferences::instance();
    EXPECT_EQ(prefs.getString(QStringLiteral("brisko_app_env")), QStringLiteral("staging"));
    EXPECT_EQ(prefs.getString(QStringLiteral("brisko_supabase_url")), QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(prefs.getString(QStringLiteral("brisko_supabase_anon_key")), QStringLiteral("anon"));
    ASSERT_NE(application.mainWindow(), nullptr);
    EXPECT_TRUE(application.mainWindow()->isVisible());
    Preferences::resetForTesting();
}

// The acceptance case of the mirror, and the keys an old tier left behind.
TEST(StartupPreferenceMirror, AnotherTierIsRewrittenAsStaging)
{
    QTemporaryDir dir;
    struct Case
    {
        std::optional<QString> tier;
        bool staleKeyKept;
    };
    for (const Case& c : {Case{QStringLiteral("production"), false}, Case{std::nullopt, false},
                          Case{QStringLiteral("staging"), true}}) {
        Preferences prefs(dir.filePath(QStringLiteral("prefs-%1.json").arg(c.tier.value_or(QStringLiteral("none")))));
        if (c.tier)
            prefs.setString(QStringLiteral("brisko_app_env"), *c.tier);
        prefs.setString(QStringLiteral("brisko_supabase_url"), QStringLiteral("https://old.example"));
        prefs.setString(QStringLiteral("brisko_supabase_anon_key"), QStringLiteral("old-key"));
        prefs.setString(QStringLiteral("brisko_backend_url"), QStringLiteral("https://old-backend.example"));
        QStringList removed;
        QObject::connect(&prefs, &Preferences::changed, [&removed, &prefs](const QString& key) {
            if (!prefs.contains(key))
                removed.append(key);
        });

        startup_steps::writePreferenceMirror(prefs, QStringLiteral("https://auth.example"), QStringLiteral("anon"),
                                             QStringLiteral("https://api.example"));

        EXPECT_EQ(prefs.getString(QStringLiteral("brisko_app_env")), QStringLiteral("staging"));
        EXPECT_EQ(prefs.getString(QStringLiteral("brisko_supabase_url")), QStringLiteral("https://auth.example"));
        EXPECT_EQ(prefs.getString(QStringLiteral("brisko_supabase_anon_key")), QStringLiteral("anon"));
        EXPECT_EQ(prefs.getString(QStringLiteral("brisko_backend_url")), QStringLiteral("https://api.example"));
        if (c.staleKeyKept)
            EXPECT_TRUE(removed.isEmpty());
        else
            EXPECT_EQ(removed, QStringList({QStringLiteral("brisko_supabase_url"), QStringLiteral("brisko_supabase_anon_key"),
                                            QStringLiteral("brisko_backend_url")}));
    }
}

// Takes the reporters out however the test ends: an assertion that returns early would leave a
// freed reporter for the next test's warnings to write through.
struct FrameworkErrorsGuard
{
    FrameworkErrorsGuard() = default;
    FrameworkErrorsGuard(const FrameworkErrorsGuard&) = delete;
    FrameworkErrorsGuard& operator=(const FrameworkErrorsGuard&) = delete;
    ~FrameworkErrorsGuard()
    {
        framework_errors::uninstall();
        framework_errors::setReporters(nullptr, nullptr);
    }
};

TEST(StartupFrameworkErrors, BenignTextsAreDroppedAndOthersReported)
{
    test::RecordingAnalytics analytics;
    QTemporaryDir dir;
    CrashReporter crashes(dir.filePath(QStringLiteral("crashes")));
    const FrameworkErrorsGuard cleanup;
    framework_errors::setReporters(&analytics, &crashes);

    for (const char* benign : {"_pressedKeys.containsKey", "KeyDownEvent is dispatched", "hardware_keyboard",
                               "mouse_tracker", "_debugDuringDeviceUpdate", "Cannot hit test a render box with no size"}) {
        const QString text = QStringLiteral("Failed assertion: ") + QLatin1String(benign) + QStringLiteral(" at line 3");
        EXPECT_TRUE(framework_errors::isBenign(text)) << benign;
        framework_errors::reportFrameworkError(text);
    }
    EXPECT_TRUE(analytics.calls().isEmpty());
    EXPECT_TRUE(crashes.reports().isEmpty());
    EXPECT_FALSE(framework_errors::isBenign(QStringLiteral("Mouse_Tracker")));

    framework_errors::reportFrameworkError(QStringLiteral("QPainter::begin: Paint device returned engine == 0"));
    ASSERT_EQ(analytics.calls().size(), 1);
    EXPECT_EQ(analytics.calls()[0].kind, test::RecordingAnalytics::Kind::Exception);
    EXPECT_FALSE(analytics.calls()[0].fatal);
    ASSERT_EQ(crashes.reports().size(), 1);
    EXPECT_FALSE(crashes.reports()[0].fatal);

    // Without a crash reporter set up, analytics alone hears of it.
    framework_errors::setReporters(&analytics, nullptr);
    framework_errors::reportFrameworkError(QStringLiteral("another"));
    EXPECT_EQ(analytics.calls().size(), 2);
    EXPECT_EQ(crashes.reports().size(), 1);
    framework_errors::setReporters(nullptr, nullptr);
}

TEST(StartupFrameworkErrors, QtWarningsAndSpawnedFailuresAreReportedAsHandledAndOfflineFailuresNotAtAll)
{
    test::RecordingAnalytics analytics;
    QTemporaryDir dir;
    CrashReporter crashes(dir.filePath(QStringLiteral("crashes")));
    const FrameworkErrorsGuard cleanup;
    framework_errors::setReporters(&analytics, &crashes);
    framework_errors::install();

    qWarning("mouse_tracker lost its device");
    EXPECT_TRUE(analytics.calls().isEmpty());
    qWarning("QWidget::repaint: Recursive repaint detected");
    EXPECT_EQ(analytics.calls().size(), 1);

    spawn([]() -> QCoro::Task<void> {
        co_await QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }());
        throw std::runtime_error("lost in the background");
    }(), "test work");
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::tryUntil([&] { return bool((analytics.calls().size()) == (2)); }, 10000));
    EXPECT_EQ(analytics.calls()[1].error, QStringLiteral("lost in the background"));
    // Spawn caught it and the process runs on: no crash.
    EXPECT_FALSE(analytics.calls()[1].fatal);

    // What an offline start's background work ends in: the server cannot be reached.
    for (const TransportErrorKind kind : {TransportErrorKind::ConnectionRefused, TransportErrorKind::Timeout}) {
        spawn([](TransportErrorKind failure) -> QCoro::Task<void> {
            co_await QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }());
            throw TransportError(failure, true, QStringLiteral("Connection refused"));
        }(kind), "offline work");
    }
    // The backend client's form of it: no answer came.
    spawn([]() -> QCoro::Task<void> {
        co_await QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }());
        throw BackendApiException::networkError(QStringLiteral("Connection refused"));
    }(), "offline backend call");
    // A failure spawned after them is heard, so theirs had their turn.
    spawn([]() -> QCoro::Task<void> {
        co_await QCoro::Task<void>([]() -> QCoro::Task<void> { co_return; }());
        throw std::runtime_error("after the offline work");
    }(), "test work");
    const auto heard = [&](const QString& text) {
        int n = 0;
        for (const auto& call : analytics.calls())
            n += call.error.contains(text) ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(test::tryUntil([&] { return bool((heard(QStringLiteral("after the offline work"))) == (1)); }, 10000));
    EXPECT_EQ(heard(QStringLiteral("Connection refused")), 0);
    EXPECT_EQ(heard(QStringLiteral("network_error")), 0);

    // An exception out of an event handler escaped everything: that one is fatal.
    framework_errors::reportUncaught(std::make_exception_ptr(std::runtime_error("escaped an event")));

    framework_errors::uninstall();
    framework_errors::setReporters(nullptr, nullptr);
    // Only the escaped one is fatal, and no offline failure was written. Reports of the
    // same moment may list in either order.
    const auto reports = crashes.reports();
    ASSERT_FALSE(reports.isEmpty());
    int fatal = 0;
    for (const auto& report : reports) {
        if (report.fatal) {
            ++fatal;
            EXPECT_EQ(report.error, QStringLiteral("escaped an event"));
        }
        EXPECT_FALSE(report.error.contains(QStringLiteral("Connection refused"))) << report.error.toStdString();
        EXPECT_FALSE(report.error.contains(QStringLiteral("network_error"))) << report.error.toStdString();
    }
    EXPECT_EQ(fatal, 1);
}

// A paint storm once wrote twenty reports a second: a warning is only a log line of the next
// report, and one error text writes once a minute.
TEST(StartupFrameworkErrors, WarningsWriteNoReportAndABurstOfOneErrorWritesOne)
{
    test::FakeClock clock;
    test::RecordingAnalytics analytics;
    QTemporaryDir dir;
    CrashReporter crashes(dir.filePath(QStringLiteral("crashes")));
    const FrameworkErrorsGuard cleanup;
    framework_errors::setReporters(&analytics, &crashes);
    framework_errors::install();

    for (int i = 0; i < 20; ++i) {
        qWarning("QPainter::begin: Paint device returned engine == 0, type: 3");
        clock.advanceMs(50);
    }
    EXPECT_TRUE(crashes.reports().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(crashes.folder())) << "not even the folder";
    // Analytics still hears of each, as before.
    EXPECT_EQ(analytics.calls().size(), 20);

    for (int i = 0; i < 20; ++i) {
        qCritical("the database file is locked");
        clock.advanceMs(50);
    }
    qCritical("the disk is full");
    QList<CrashReport> reports = crashes.reports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0].error, QStringLiteral("the disk is full"));
    EXPECT_FALSE(reports[0].fatal);
    EXPECT_EQ(reports[1].error, QStringLiteral("the database file is locked"));
    // The warnings before it are its log lines.
    EXPECT_TRUE(reports[1].logLines.contains(
        QStringLiteral("warning default: QPainter::begin: Paint device returned engine == 0, type: 3")))
        << reports[1].logLines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(reports[1].logLines.contains(QStringLiteral("error default: the database file is locked")));

    // A minute on, the same error is written again.
    clock.advanceMs(CrashReporter::kRepeatWindowMs);
    qCritical("the database file is locked");
    framework_errors::uninstall();
    framework_errors::setReporters(nullptr, nullptr);
    reports = crashes.reports();
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[0].error, QStringLiteral("the database file is locked"));
}

TEST(StartupFrameworkErrors, AServerErrorAnsweringTheIdentityFetchIsLoggedAndWritesNoCrashReport)
{
    test::DevBackendFixture backend;
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    const test::DevBackendAccount me = backend.createAccount(QStringLiteral("me@example.com"), QStringLiteral("Me"));
    const QString route = QStringLiteral("/api/v1/users/identities");
    backend->overrideRoute("POST", route, devbackend::ScriptedAnswer::json(500, Json{{"error", "internal"}}));

    test::RecordingAnalytics analytics;
    QTemporaryDir dir;
    CrashReporter crashes(dir.filePath(QStringLiteral("crashes")));
    const FrameworkErrorsGuard cleanup;
    framework_errors::setReporters(&analytics, &crashes);
    framework_errors::install();
    {
        // The backend's own fetch; the flag drops as it ends, its failure then
        // handled in the same turn.
        auto fetching = std::make_shared<bool>(false);
        // Kept once set: the fetch may begin and end between two looks at the flag.
        auto started = std::make_shared<bool>(false);
        const GatewayIdentityService::IdentityFetcher backendFetch
            = GatewayIdentityService::backendFetcher([&me] { return std::optional<QString>(me.accessToken); });
        GatewayIdentityService service(
            [](const QString&, std::function<void(const QString&, const Json&)>) { return GatewayIdentityService::Remover([] {}); },
            [fetching, started, backendFetch](QStringList ids) -> QCoro::Task<QList<Json>> {
                *fetching = true;
                *started = true;
                const std::shared_ptr<bool> flag = fetching;
                QList<Json> found;
                std::exception_ptr failure;
                try {
                    found = co_await backendFetch(std::move(ids));
                } catch (...) {
                    failure = std::current_exception();
                }
                *flag = false;
                if (failure)
                    std::rethrow_exception(failure);
                co_return found;
            },
            [] { return true; });
        const auto stop = service.watch({QStringLiteral("someone")});
        // The read goes out after this turn, with every id asked for in it.
        ASSERT_TRUE(test::tryUntil([&] { return bool(*started); }, 20000));
        ASSERT_TRUE(test::tryUntil([&] { return bool(!*fetching); }, 20000));
        ASSERT_EQ(backend->requestsTo(route).size(), 1);
        stop();
    }
    framework_errors::uninstall();
    framework_errors::setReporters(nullptr, nullptr);
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());

    // An answered failure of background work is logged: no report, fatal or not.
    for (const auto& call : analytics.calls())
        EXPECT_NE(call.kind, test::RecordingAnalytics::Kind::Exception) << call.error.toStdString();
    EXPECT_TRUE(crashes.reports().isEmpty());
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("crashes"))).entryList(QDir::Files).isEmpty());
}

TEST(StartupSupabaseReady, WaitersGetTrueOnReadinessAndFalseAfterEightSeconds)
{
    test::FakeClock clock;
    supabase_ready::resetForTesting();
    auto waiting = supabase_ready::waitForSupabaseReady();
    clock.advanceMs(7999);
    bool result = true;
    auto late = [&result](QCoro::Task<bool> task) -> QCoro::Task<void> { result = co_await std::move(task); };
    auto run = late(std::move(waiting));
    clock.advanceMs(1);
    test::waitForTask(std::move(run));
    EXPECT_FALSE(result);

    auto waiter = supabase_ready::waitForSupabaseReady();
    bool ready = false;
    auto second = [&ready](QCoro::Task<bool> task) -> QCoro::Task<void> { ready = co_await std::move(task); };
    auto run2 = second(std::move(waiter));
    supabase_ready::markSupabaseReady();
    test::waitForTask(std::move(run2));
    EXPECT_TRUE(ready);
    EXPECT_TRUE(test::waitForTask(supabase_ready::waitForSupabaseReady()));
    supabase_ready::resetForTesting();
}

TEST(StartupCliInstall, AsksTheHostOnlyForACheckoutAbove)
{
    QTemporaryDir dir;
    const QString checkout = dir.filePath(QStringLiteral("checkout"));
    const QString nested = checkout + QStringLiteral("/app/build/deep");
    ASSERT_TRUE(QDir().mkpath(nested));
    test::RecordingHostChannels channels;

    EXPECT_FALSE(startup_steps::findCliScript(nested));
    EXPECT_FALSE(startup_steps::requestCliInstall(channels, nested));
    QCoreApplication::processEvents();
    EXPECT_TRUE(channels.calls().isEmpty());

    const QString script = checkout + QStringLiteral("/backend/cli/brisko.sh");
    ASSERT_TRUE(startupWriteFile(script, "#!/bin/sh\n"));
    EXPECT_EQ(startup_steps::findCliScript(nested), QFileInfo(script).absoluteFilePath());
    EXPECT_TRUE(startup_steps::requestCliInstall(channels, nested));
    QCoreApplication::processEvents();
    const auto calls = channels.callsTo(QStringLiteral("tolvik/cli_setup"), QStringLiteral("installCLI"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, (Json{{"source", QFileInfo(script).absoluteFilePath().toStdString()},
                                  {"dest", "/usr/local/bin/brisko"}}));
}

TEST(StartupCliInstall, TheLinuxHostRefusesUnlessTheDeveloperSettingIsOnAndThenUsesTheUserBin)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("backend/cli/brisko.sh"));
    ASSERT_TRUE(startupWriteFile(script, "#!/bin/sh\n"));
    HostChannels channels;
    LinuxCliSetup::install(channels);
    Preferences::resetForTesting();
    const Json args{{"source", script.toStdString()}, {"dest", "/usr/local/bin/brisko"}};

    EXPECT_THROW(test::waitForTask(channels.invoke(QStringLiteral("tolvik/cli_setup"), QStringLiteral("installCLI"), args)),
                 HostChannelError);
    const QString target = LinuxCliSetup::userBinFolder() + QStringLiteral("/brisko");
    EXPECT_FALSE(QFileInfo(target).exists());

    Preferences::instance().setBool(QString::fromLatin1(LinuxCliSetup::kDeveloperSettingKey), true);
    const Json answer =
        test::waitForTask(channels.invoke(QStringLiteral("tolvik/cli_setup"), QStringLiteral("installCLI"), args));
    EXPECT_EQ(answer, Json(true));
    EXPECT_TRUE(LinuxCliSetup::userBinFolder().startsWith(QDir::homePath()));
    EXPECT_TRUE(QFileInfo(target).isSymLink());
    EXPECT_EQ(QFileInfo(target).symLinkTarget(), QFileInfo(script).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(QStringLiteral("/usr/local/bin/brisko")).symLinkTarget() == QFileInfo(script).absoluteFilePath());

    // Somebody's own program there is left alone.
    QFile::remove(target);
    ASSERT_TRUE(startupWriteFile(target, "mine"));
    EXPECT_EQ(test::waitForTask(channels.invoke(QStringLiteral("tolvik/cli_setup"), QStringLiteral("installCLI"), args)),
              Json(false));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
    QFile::remove(target);
    Preferences::resetForTesting();
}

class StartupRecordingHotKeys final : public startup_steps::GlobalHotKeys
{
public:
    void unregisterAll() override { ++unregistered; }
    void registerHotKey(const QString& id, const QKeySequence& keys, std::function<void()> onKeyDown) override
    {
        if (refuse)
            throw std::runtime_error("no grabs here");
        ids.append(id);
        sequences.append(keys);
        press = std::move(onKeyDown);
    }

    bool refuse = false;
    int unregistered = 0;
    QStringList ids;
    QList<QKeySequence> sequences;
    std::function<void()> press;
};

TEST(StartupHotKeys, SuperCtrlCShowsTheWindowAndFlipsTheAssistantEachTime)
{
    CopilotActivation::resetForTesting();
    StartupRecordingHotKeys hotKeys;
    QWidget window;
    startup_steps::registerHotKeys(hotKeys, [&window]() -> QWidget* { return &window; });
    EXPECT_EQ(hotKeys.unregistered, 1);
    ASSERT_EQ(hotKeys.sequences.size(), 1);
    EXPECT_EQ(hotKeys.sequences[0], QKeySequence(Qt::META | Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(QUuid::fromString(hotKeys.ids[0]).version(), QUuid::Random);

    const bool first = CopilotActivation::instance().value();
    hotKeys.press();
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(CopilotActivation::instance().value(), first);
    window.hide();
    hotKeys.press();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(CopilotActivation::instance().value(), first);

    // The desktop portal's spelling of the chords.
    EXPECT_EQ(PortalGlobalHotKeys::portalTrigger(startup_steps::copilotHotKey()), QStringLiteral("CTRL+LOGO+c"));
    EXPECT_EQ(PortalGlobalHotKeys::portalTrigger(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G)), QStringLiteral("CTRL+ALT+g"));

    // A desktop that refuses leaves start-up going.
    StartupRecordingHotKeys refusing;
    refusing.refuse = true;
    EXPECT_NO_THROW(startup_steps::registerHotKeys(refusing, [] { return nullptr; }));
    EXPECT_NO_THROW(startup_steps::registerHotKeys(startup_steps::GlobalHotKeys::instance(), [] { return nullptr; }));
}

} // namespace
} // namespace tolvik
