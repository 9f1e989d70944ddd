#include "screens/links/share_deep_link_screen.h"

#include "core/config/app_constants.h"
#include "core/links/internal_links.h"
#include "providers/documents/open_documents.h"
#include "core/routing/location_history.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/http/http_transport.h"
#include "services/sharing/share_service.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_connectivity_source.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"

#include "support/process_tokens.h"
#include "services/auth_http/dio_service.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

namespace tolvik {

TEST(ShareLinkGateRules, SignInIsCheckedBeforeConnectivity)
{
    struct Case
    {
        bool savedUser;
        bool online;
        ShareLinkGate gate;
    };
    const Case cases[] = {
        {false, false, ShareLinkGate::signIn},
        {false, true, ShareLinkGate::signIn},
        {true, false, ShareLinkGate::offline},
        {true, true, ShareLinkGate::resolve},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shareLinkGate(c.savedUser, c.online), c.gate) << c.savedUser << c.online;
}

// Ana shares a document ("d1", kept by the documents API) and a task ("t1")
// by open links; the window's connectivity is the test's.
class ShareLinkScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocationHistory::resetForTesting();
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ana = backend.createAccount(QStringLiteral("ana@x.io"), QStringLiteral("Ana"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        backend->store().putShareResource({QStringLiteral("document"), QStringLiteral("d1"), ana.userId, acme,
                                           QStringLiteral("Notes"), {}, {}, {}, {}, false});
        backend->store().putShareResource({QStringLiteral("task"), QStringLiteral("t1"), ana.userId, acme,
                                           QStringLiteral("Launch"), {}, {}, {}, {}, false});
        const Json record{{"id", "d1"}, {"title", "Notes"}, {"content", "# Notes"}, {"type", "markdown"},
                          {"team_id", acme.toStdString()}, {"created_by", ana.userId.toStdString()}};
        backend->store().setMeta(QStringLiteral("document:d1"), QString::fromUtf8(toJsonBytes(record)));
        auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), owner);
        test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
        docToken = linkTokenOf(QStringLiteral("d1"), ResourceType::Document);
        taskToken = linkTokenOf(QStringLiteral("t1"), ResourceType::Task);
        test::waitForTask(auth->signOut());

        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{connectivityProvider.overrideWith([this](StateContainer&) {
                connectivity = new test::FakeConnectivitySource;
                return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
            })});
        state->read(connectivityProvider);
    }
    void TearDown() override
    {
        screen.reset();
        window.reset();
        state.reset();
        delete owner;
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        LocationHistory::resetForTesting();
    }

    QString linkTokenOf(const QString& id, ResourceType type)
    {
        const LinkShareState link =
            test::waitForTask(service.toggleLinkShare(true, SharePermission::View, false, id, type));
        return link.linkToken.value_or(QString());
    }
    void goOffline()
    {
        connectivity->change({ConnectivityResult::none});
        ASSERT_TRUE(test::pumpUntil([this] { return !state->read(connectivityProvider).state(); }, 2000));
    }
    QString linkPath(const QString& token) const { return QStringLiteral("/api/v1/shares/link/") + token; }

    ShareLinkDeps deps()
    {
        ShareLinkDeps d;
        d.hasSavedUser = [this] { return savedUser; };
        d.resolve = [this](QString token) {
            ++asked;
            return service.resolveShareLink(std::move(token));
        };
        return d;
    }

    // A window whose router builds the link page as the app does; starts on "/chats".
    void openWindow()
    {
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        sources.lastActiveFeature = [] { return std::optional<QString>(); };
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        router = makeWindowRouter(std::move(sources), state.get(), window.get());
        router->setGeometry(window->rect());
        router->setPageBuilder(QStringLiteral("ShareDeepLinkScreen"), [this](const RouteMatch& match) {
            RouterView* view = router;
            return new ShareDeepLinkScreen(*state, match.param(QStringLiteral("token")),
                                           [view](const QString& location) { view->replace(location); }, deps());
        });
        window->show();
        router->go(QStringLiteral("/chats"));
    }

    // A page of its own that records where it would go; waits until it decided.
    ShareDeepLinkScreen& openScreen(const QString& token, ShareLinkDeps with)
    {
        screen = std::make_unique<ShareDeepLinkScreen>(
            *state, token, [this](const QString& location) { visited << location; }, std::move(with));
        screen->resize(600, 500);
        screen->show();
        EXPECT_TRUE(test::pumpUntil([this] { return !screen->errorText().isEmpty() || !visited.isEmpty(); }, 3000));
        return *screen;
    }
    QString shownError() const
    {
        for (const QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("shareLinkError"))) {
            if (label->isVisibleTo(screen.get()))
                return label->text();
        }
        return QStringLiteral("<none>");
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ana;
    QString acme;
    QString docToken;
    QString taskToken;
    QObject* owner = new QObject;
    HostedAuthClient* auth = nullptr;
    ShareService service{std::make_shared<DioService>(DioService::defaultOptions(), nullptr, test::shownDioTokens())};
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    test::FakeConnectivitySource* connectivity = nullptr;
    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    std::unique_ptr<ShareDeepLinkScreen> screen;
    QStringList visited;
    bool savedUser = true;
    int asked = 0;
};

TEST_F(ShareLinkScreenTest, LinksOpenTheirItemAndBackSkipsTheLinkPage)
{
    openWindow();
    router->go(QStringLiteral("/share/") + docToken);
    ASSERT_TRUE(test::pumpUntil([this] { return router->currentLocation() == QStringLiteral("/documents"); }, 3000));
    const OpenDocuments documents = state->read(openDocumentsProvider).state();
    ASSERT_TRUE(documents.primary);
    EXPECT_FALSE(documents.secondary);
    EXPECT_EQ(documents.primary->document.id, QStringLiteral("d1"));
    EXPECT_EQ(documents.primary->document.content, QStringLiteral("# Notes"));
    router->goBack(QStringLiteral("/home"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats"));

    router->go(QStringLiteral("/share/") + taskToken);
    ASSERT_TRUE(test::pumpUntil([this] { return router->currentLocation() == taskRoute(QStringLiteral("t1")); }, 3000));
    router->goBack(QStringLiteral("/home"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats"));
    // Each page asked once, signed out, without a token.
    EXPECT_EQ(asked, 2);
    const auto requests = backend->requestsTo(linkPath(taskToken), "GET");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].header("Authorization").isEmpty());
}

TEST_F(ShareLinkScreenTest, NoSavedUserAsksToSignInEvenOffline)
{
    savedUser = false;
    goOffline();
    openScreen(docToken, deps());
    EXPECT_EQ(shownError(), QStringLiteral("Sign in to open this link"));

    savedUser = true;
    openScreen(docToken, deps());
    EXPECT_EQ(shownError(), QStringLiteral("You are offline — reconnect to open this link"));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(backend->requestsTo(linkPath(docToken)).isEmpty());
}

TEST_F(ShareLinkScreenTest, AnswersThatCannotOpenSayWhy)
{
    struct Case
    {
        const char* what;
        int status;
        Json body;
        QString sentence;
    };
    const Case cases[] = {
        {"letter case differs", 200, Json{{"share", {{"resource_type", "Task"}}}, {"resource", {{"id", "t1"}}}},
         QStringLiteral("Unsupported resource type: Task")},
        {"no resource", 200, Json{{"share", {{"resource_type", "task"}}}}, QStringLiteral("Invalid share link")},
        {"no type", 200, Json{{"resource", {{"id", "t1"}}}}, QStringLiteral("Invalid share link")},
        {"type not a text", 200, Json{{"share", {{"resource_type", 3}}}, {"resource", {{"id", "t1"}}}},
         QStringLiteral("Could not open share link")},
        {"share not an object", 200, Json{{"share", "task"}, {"resource", {{"id", "t1"}}}},
         QStringLiteral("Could not open share link")},
        {"refused", 404, Json{{"detail", "Not found"}}, QStringLiteral("Could not open share link")},
        {"document without an id", 200,
         Json{{"share", {{"resource_type", "document"}}}, {"resource", {{"id", ""}, {"title", "Notes"}}}},
         QStringLiteral("Could not open document")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        visited.clear();
        backend->overrideRoute("GET", linkPath(docToken), devbackend::ScriptedAnswer::json(c.status, c.body));
        openScreen(docToken, deps());
        EXPECT_EQ(shownError(), c.sentence);
        EXPECT_TRUE(visited.isEmpty());
    }

    // The way home replaces the page by "/".
    AppButton* home = screen->findChild<AppButton*>(QStringLiteral("shareLinkGoHome"));
    ASSERT_NE(home, nullptr);
    Q_EMIT home->tapped();
    EXPECT_EQ(visited, QStringList{QStringLiteral("/")});
}

TEST_F(ShareLinkScreenTest, SilenceForTenSecondsIsReportedAndNothingIsAskedTwice)
{
    Completer<Json> answer;
    ShareLinkDeps silent;
    silent.hasSavedUser = [] { return true; };
    silent.resolve = [this, answer](QString) -> QCoro::Task<Json> {
        ++asked;
        Completer<Json> pending = answer;
        co_return co_await pending.task();
    };
    screen = std::make_unique<ShareDeepLinkScreen>(*state, docToken, [this](const QString& l) { visited << l; }, silent);
    screen->show();
    ASSERT_TRUE(test::pumpUntil([this] { return asked == 1; }, 2000));
    // Another start and more frames change nothing.
    test::waitForTask(screen->resolve());
    screen->hide();
    screen->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);

    clock.advanceMs(ShareDeepLinkScreen::kResolveTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->errorText().isEmpty());
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([this] { return !screen->errorText().isEmpty(); }, 2000));
    EXPECT_EQ(shownError(), QStringLiteral("Could not reach the server — try again"));
    // A late answer is ignored.
    answer.complete(Json{{"share", {{"resource_type", "task"}}}, {"resource", {{"id", "t1"}}}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(visited.isEmpty());
    EXPECT_EQ(asked, 1);
}

} // namespace tolvik
