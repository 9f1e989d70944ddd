#include "core/config/app_constants.h"
#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/more_apps/more_apps_screen.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "services/http/http_transport.h"
#include "support/fakes/scripted_connectors.h"
#include "support/fakes/scripted_marketplace.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

GoogleConnectionState moreAppsGoogle(bool gmail, bool calendar)
{
    GoogleConnectionState state;
    state.gmailConnected = gmail;
    state.calendarConnected = calendar;
    if (gmail || calendar) {
        GoogleConnectionItem item;
        item.googleEmail = QStringLiteral("a@x.io");
        item.gmailEnabled = gmail;
        item.calendarEnabled = calendar;
        state.connections.push_back(item);
    }
    return state;
}

class MoreAppsScreenTest : public ::testing::Test
{
protected:
    void open(int width = 1000)
    {
        window.window.resize(width, 800);
        std::vector<ProviderOverride> overrides;
        overrides.push_back(googleConnectionProvider.overrideWith(
            [this](StateContainer&) { return std::make_unique<GoogleConnectionNotifier>(google); }));
        overrides.push_back(connectorsProvider.overrideWith([this](StateContainer& c) {
            auto notifier = std::make_unique<ConnectorsNotifier>(
                &c.read(googleConnectionProvider), ConnectorsNotifier::Services{&oauth, &mcp, &market, nullptr});
            notifier->setOwner(QStringLiteral("u1"), QStringLiteral("t1"));
            return notifier;
        }));
        const bool vendor = vendorConnectors;
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([vendor](StateContainer& c, const AppFeature& f) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [vendor, f](Watch&) {
                return f != AppFeature::vendorConnectors || vendor ? FeaturePolicyDecision::open()
                                                                   : FeaturePolicyDecision::closedByRelease();
            });
        }));
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("t1"))));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
        MoreAppsScreen::Routes routes;
        routes.go = [this](const QString& to) { went << QStringLiteral("go ") + to; };
        routes.push = [this](const QString& to) { went << QStringLiteral("push ") + to; };
        routes.canPop = [this] { return canPop; };
        routes.pop = [this] { went << QStringLiteral("pop"); };
        screen = new MoreAppsScreen(*scope, std::move(routes), &window.window);
        screen->resize(window.window.size());
        screen->show();
        ASSERT_TRUE(test::pumpUntil([&] {
            return !scope->read(googleConnectionProvider).state().loading && !scope->read(googleConnectionProvider).isReading();
        }));
        test::drainEvents();
    }
    void TearDown() override
    {
        delete screen;
        scope.reset();
    }

    AppInteraction* shownButton(const char* name) const
    {
        for (auto* each : screen->findChildren<AppInteraction*>(QString::fromLatin1(name))) {
            if (each->isVisibleTo(screen))
                return each;
        }
        return nullptr;
    }
    QStringList tileIds() const
    {
        QStringList ids;
        for (MoreAppsTile* tile : screen->tiles())
            ids << tile->app().id;
        return ids;
    }
    QStringList marked() const
    {
        QStringList ids;
        for (MoreAppsTile* tile : screen->tiles()) {
            if (tile->isConnected())
                ids << tile->app().id;
        }
        return ids;
    }
    QString snack()
    {
        clock.advanceMs(400);
        test::drainEvents();
        return window.snacks->currentText();
    }
    void answer(bool yes)
    {
        clock.advanceMs(400);
        test::drainEvents();
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        ASSERT_EQ(routes.size(), 1);
        AppButton* choice = routes.last()->findChild<AppButton*>(yes ? QStringLiteral("confirmAccept")
                                                                     : QStringLiteral("confirmCancel"));
        ASSERT_NE(choice, nullptr);
        QTest::mouseClick(choice, Qt::LeftButton);
        clock.advanceMs(400);
        test::drainEvents();
    }
    bool settled()
    {
        return !screen->isDisconnecting() && !screen->isConnecting()
            && !scope->read(googleConnectionProvider).isReading();
    }

    test::FakeClock clock;
    test::SnackWindow window{1000, 800};
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::shared_ptr<test::ScriptedGoogle> google = std::make_shared<test::ScriptedGoogle>();
    test::ScriptedOAuthConnections oauth;
    test::ScriptedMcp mcp;
    test::ScriptedMarketplace market;
    bool vendorConnectors = false;
    bool canPop = false;
    MoreAppsScreen* screen = nullptr;
    QStringList went;
};

TEST_F(MoreAppsScreenTest, TheControlAndTheMarksFollowTheGoogleConnection)
{
    struct Case
    {
        bool gmail, calendar;
        bool connectShown;
        QStringList marks;
    };
    const Case cases[] = {
        {false, false, true, {}},
        {true, false, true, {QStringLiteral("gmail")}},
        {false, true, true, {QStringLiteral("calendar")}},
        {true, true, false, {QStringLiteral("gmail"), QStringLiteral("calendar")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gmail " << c.gmail << " calendar " << c.calendar);
        google->state = moreAppsGoogle(c.gmail, c.calendar);
        open();
        EXPECT_EQ(shownButton("moreAppsConnectAll") != nullptr, c.connectShown);
        EXPECT_EQ(shownButton("moreAppsDisconnectAll") != nullptr, !c.connectShown);
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("moreAppsConnectedMark")) != nullptr, !c.connectShown);
        EXPECT_EQ(marked(), c.marks);
        delete screen;
        screen = nullptr;
        scope.reset();
    }
}

TEST_F(MoreAppsScreenTest, EnteringMakesTheFeatureMoreAppsAndReadsTheConnectionAgain)
{
    open();
    ASSERT_TRUE(test::pumpUntil([&] { return google->reads >= 2 && settled(); }));
    EXPECT_EQ(scope->read(activeFeatureProvider).state(), QStringLiteral("more_apps"));
}

TEST_F(MoreAppsScreenTest, ConnectAllConnectsBothAppsForTheWorkspaceAndACancelSaysNothing)
{
    open();
    google->connectAnswer = false;
    shownButton("moreAppsConnectAll")->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    EXPECT_EQ(google->calls, QStringList{QStringLiteral("connect gmail,calendar t1 ")});
    EXPECT_EQ(snack(), QString());
    EXPECT_NE(shownButton("moreAppsConnectAll"), nullptr);
    EXPECT_TRUE(marked().isEmpty());

    // A connect in flight shows the button busy and takes no second tap.
    google->connectAnswer = true;
    google->connectGate = Completer<void>();
    google->state = moreAppsGoogle(true, true);
    shownButton("moreAppsConnectAll")->activate();
    test::drainEvents();
    EXPECT_TRUE(screen->isConnecting());
    auto* busy = qobject_cast<AppButton*>(shownButton("moreAppsConnectAll"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isLoading());
    EXPECT_FALSE(busy->interactionEnabled());
    google->connectGate->complete();
    ASSERT_TRUE(test::pumpUntil([&] { return settled() && shownButton("moreAppsDisconnectAll") != nullptr; }));
    EXPECT_EQ(snack(), QStringLiteral("Gmail and Calendar connected"));
    EXPECT_EQ(marked(), (QStringList{QStringLiteral("gmail"), QStringLiteral("calendar")}));
}

TEST_F(MoreAppsScreenTest, AFailedConnectSaysWhy)
{
    open();
    google->connectFailure = std::make_exception_ptr(
        GoogleConnectException(QStringLiteral("You chose b@x.io. Choose a@x.io to connect it.")));
    shownButton("moreAppsConnectAll")->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    EXPECT_EQ(snack(), QStringLiteral("Failed to connect: You chose b@x.io. Choose a@x.io to connect it."));

    window.snacks->clear();
    google->connectFailure = std::make_exception_ptr(test::connectorsRefusal(QStringLiteral("Token exchange failed")));
    shownButton("moreAppsConnectAll")->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return settled(); }));
    EXPECT_EQ(snack(), QStringLiteral("Failed to connect: Token exchange failed"));
}

TEST_F(MoreAppsScreenTest, DisconnectAllAsksThenClearsBothMarksOrSaysTheRefusal)
{
    google->state = moreAppsGoogle(true, true);
    open();
    shownButton("moreAppsDisconnectAll")->activate();
    answer(false);
    EXPECT_TRUE(google->calls.isEmpty());
    EXPECT_EQ(marked().size(), 2);

    // A refusal is a failure: the marks and the button stay.
    google->refuseDisconnect = true;
    shownButton("moreAppsDisconnectAll")->activate();
    answer(true);
    ASSERT_TRUE(test::pumpUntil([&] { return settled() && !snack().isEmpty(); }));
    EXPECT_EQ(google->calls, QStringList{QStringLiteral("disconnect ")});
    EXPECT_EQ(snack(), QStringLiteral("Failed to disconnect: Google refused"));
    EXPECT_EQ(marked().size(), 2);
    EXPECT_NE(shownButton("moreAppsDisconnectAll"), nullptr);

    window.snacks->clear();
    google->refuseDisconnect = false;
    google->state = moreAppsGoogle(false, false);
    shownButton("moreAppsDisconnectAll")->activate();
    answer(true);
    ASSERT_TRUE(test::pumpUntil([&] { return settled() && marked().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("All apps disconnected"));
    EXPECT_NE(shownButton("moreAppsConnectAll"), nullptr);
}

TEST_F(MoreAppsScreenTest, NotionIsListedWithVendorConnectorsOrANotionAccount)
{
    struct Case
    {
        bool vendor;
        bool account;
        QStringList tiles;
        QStringList marks;
    };
    const QStringList two{QStringLiteral("gmail"), QStringLiteral("calendar")};
    const QStringList three = two + QStringList{QStringLiteral("notion")};
    const Case cases[] = {
        {false, false, two, {}},
        {false, true, three, {QStringLiteral("notion")}},
        {true, false, three, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vendor " << c.vendor << " account " << c.account);
        vendorConnectors = c.vendor;
        oauth.accounts.clear();
        if (c.account)
            oauth.accounts.append(OAuthAccount{QStringLiteral("n1"), QStringLiteral("notion_mcp")});
        open();
        ASSERT_TRUE(test::pumpUntil([&] { return tileIds() == c.tiles; }));
        EXPECT_EQ(marked(), c.marks);
        delete screen;
        screen = nullptr;
        scope.reset();
    }
}

TEST_F(MoreAppsScreenTest, TilesOpenTheirPagesAndNarrowWindowsGetABackButton)
{
    vendorConnectors = true;
    open();
    EXPECT_EQ(shownButton("moreAppsHeaderBack"), nullptr);
    screen->findChild<MoreAppsTile*>(QStringLiteral("moreAppsTile_gmail"))->activate();
    screen->findChild<MoreAppsTile*>(QStringLiteral("moreAppsTile_calendar"))->activate();
    screen->findChild<MoreAppsTile*>(QStringLiteral("moreAppsTile_notion"))->activate();
    EXPECT_EQ(went, (QStringList{QStringLiteral("go /more-apps/gmail"), QStringLiteral("go /more-apps/calendar"),
                                 QStringLiteral("push /settings/connectors/notion_mcp")}));

    went.clear();
    window.window.resize(700, 800);
    screen->resize(700, 800);
    test::drainEvents();
    AppInteraction* back = shownButton("moreAppsHeaderBack");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back"));
    back->activate();
    canPop = true;
    back->activate();
    EXPECT_EQ(went, (QStringList{QStringLiteral("go /home"), QStringLiteral("pop")}));
}

// Over the real Google service and the stand-in: a refused "/google/disconnect" is a failure the
// page tells, the marks stay, and the device's Google tokens are kept.
class MoreAppsOverStandInTest : public MoreAppsScreenTest
{
protected:
    MoreAppsOverStandInTest()
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        GoogleAuthService::Config config;
        config.webClientId = [] { return QStringLiteral("web-id"); };
        config.iosClientId = [] { return QStringLiteral("ios-id"); };
        config.accessToken = [] { return std::optional<QString>(QStringLiteral("session-token")); };
        service = std::make_shared<GoogleAuthService>(config, nullptr, &keychain);
    }

    test::DevBackendFixture backend;
    test::FakeSecureStore keychain;
    std::shared_ptr<GoogleAuthService> service;
};

TEST_F(MoreAppsOverStandInTest, ARefusedDisconnectAllIsToldAndKeepsTheTokens)
{
    devbackend::ScriptedAnswer both = devbackend::ScriptedAnswer::json(
        200, Json{{"gmail_connected", true},
                  {"calendar_connected", true},
                  {"connections", Json::array({Json{{"google_email", "a@x.io"}, {"is_primary", true}}})}});
    both.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/google/connection"), both);
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/google/disconnect"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "Google said no"}}));
    keychain.put(QString::fromLatin1(GoogleAuthService::kAccessTokenKey), QStringLiteral("g"));
    google.reset();
    std::shared_ptr<GoogleConnections> real = googleConnectionsOver(service);
    std::vector<ProviderOverride> overrides;
    overrides.push_back(googleConnectionProvider.overrideWith(
        [real](StateContainer&) { return std::make_unique<GoogleConnectionNotifier>(real); }));
    overrides.push_back(connectorsProvider.overrideWith([this](StateContainer& c) {
        return std::make_unique<ConnectorsNotifier>(&c.read(googleConnectionProvider),
                                                    ConnectorsNotifier::Services{&oauth, &mcp, &market, nullptr});
    }));
    scope = std::make_unique<StateContainer>(root, std::move(overrides));
    screen = new MoreAppsScreen(*scope, MoreAppsScreen::Routes{}, &window.window);
    screen->resize(window.window.size());
    screen->show();
    ASSERT_TRUE(test::pumpUntil([&] { return marked().size() == 2 && shownButton("moreAppsDisconnectAll"); }));

    shownButton("moreAppsDisconnectAll")->activate();
    answer(true);
    ASSERT_TRUE(test::pumpUntil([&] { return settled() && !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Failed to disconnect: Google said no"));
    const auto deletes = backend->requestsTo(QStringLiteral("/api/v1/google/disconnect"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_TRUE(deletes[0].query.isEmpty()) << "every account goes: no address is named";
    EXPECT_EQ(keychain.contents().size(), 1);
    EXPECT_EQ(marked().size(), 2);
}

} // namespace
} // namespace tolvik
