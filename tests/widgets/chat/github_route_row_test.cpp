#include "providers/features/workspace_source.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/state_container.h"
#include "services/ways_in/ways_in_service.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"
#include "widgets/ui/controls/app_button.h"
#include "screens/room_info/ways_in/github_route_row.h"
#include "widgets/ways_in/ways_in_row.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

GitHubInstallation routeRowInstallation(const char* login, bool suspended = false)
{
    GitHubInstallation installation;
    installation.id = QString::fromUtf8(login);
    installation.accountLogin = QString::fromUtf8(login);
    installation.suspended = suspended;
    return installation;
}

EventSource routeRowSource(bool accepting, bool canManage)
{
    EventSource source;
    source.id = QStringLiteral("g1");
    source.slug = QStringLiteral("github");
    source.displayName = QStringLiteral("GitHub");
    source.roomId = QStringLiteral("r1");
    source.accepting = accepting;
    source.canManage = canManage;
    return source;
}

// Installations the test answers by hand; the route's token waits for the test too.
class RouteRowWaysInService final : public WaysInService
{
public:
    explicit RouteRowWaysInService(Preferences* prefs) : WaysInService({}, nullptr, nullptr, prefs) {}

    QCoro::Task<GitHubInstallations> githubInstallations(QString) override
    {
        ++installationAsks;
        const Completer<GitHubInstallations> answer = installations;
        co_return co_await answer.task();
    }
    QCoro::Task<QList<EventSource>> listRoomSources(QString) override { co_return QList<EventSource>(); }
    QCoro::Task<EventSource> createSource(QString, QString, QString) override
    {
        ++creates;
        co_return routeRowSource(false, true);
    }
    QCoro::Task<SourceToken> rotateSource(QString) override
    {
        const Completer<void> wait = token;
        co_await wait.task();
        co_return SourceToken{routeRowSource(true, true), QStringLiteral("https://hooks.example/t")};
    }

    Completer<GitHubInstallations> installations;
    Completer<void> token;
    int installationAsks = 0;
    int creates = 0;
};

QStringList routeRowLabels(const GitHubRouteRow& row)
{
    QStringList labels;
    for (const QPointer<QWidget>& action : row.row()->actions()) {
        if (auto* button = dynamic_cast<AppButton*>(action.data()))
            labels << button->label();
    }
    return labels;
}

AppButton* routeRowButton(const GitHubRouteRow& row, const QString& label)
{
    for (const QPointer<QWidget>& action : row.row()->actions()) {
        if (auto* button = dynamic_cast<AppButton*>(action.data()); button && button->label() == label)
            return button;
    }
    return nullptr;
}

TEST(GitHubRouteRowText, SubtitlesFirstMatchWins)
{
    const GitHubInstallations two{true, true, {routeRowInstallation("acme"), routeRowInstallation("octo")}};
    const GitHubInstallations suspendedOnly{true, true, {routeRowInstallation("old", true)}};
    const struct
    {
        bool accepting;
        std::optional<GitHubInstallations> installations;
        bool checkFailed;
        const char* subtitle;
    } cases[] = {
        {true, two, false, "Events from acme, octo post here"},
        {true, suspendedOnly, false, "Posts here once a GitHub account is linked"},
        {true, std::nullopt, false, "Posts here once a GitHub account is linked"},
        {false, std::nullopt, true, "Could not check this workspace's GitHub link"},
        {false, std::nullopt, false, "Checking\u2026"},
        {false, two, false, "Events from this workspace's GitHub post elsewhere or nowhere"},
        {false, suspendedOnly, false, "No GitHub account linked to this workspace"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GitHubRouteRow::subtitleFor(c.accepting, c.installations, c.checkFailed), QString::fromUtf8(c.subtitle));
}

class GitHubRouteRowTest : public ::testing::Test
{
protected:
    GitHubRouteRowTest()
    {
        root.read(workspaceSourceProvider).setSnapshot(WorkspaceSnapshot{QStringLiteral("u1")});
    }

    std::unique_ptr<GitHubRouteRow> makeRow(std::optional<EventSource> source)
    {
        auto row = std::make_unique<GitHubRouteRow>(window, QStringLiteral("r1"), QStringLiteral("t1"), std::move(source));
        row->show();
        return row;
    }
    void answer(GitHubInstallations installations)
    {
        service.installations.complete(std::move(installations));
        test::drainEvents();
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    RouteRowWaysInService service{&prefs};
    StateContainer root;
    StateContainer window{root,
                          {waysInServiceProvider.overrideWith([this](StateContainer&) {
                               return std::make_unique<AccountServiceNotifier<WaysInService>>(&service);
                           }),
                           roomWaysInProvider.inScope()}};
};

TEST_F(GitHubRouteRowTest, NoAppSetUpHidesTheRowOnceAnswered)
{
    auto row = makeRow(std::nullopt);
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(row->row()->title(), QStringLiteral("GitHub"));
    EXPECT_EQ(row->row()->subtitle(), QStringLiteral("Checking\u2026"));
    EXPECT_EQ(routeRowLabels(*row), QStringList{QStringLiteral("GitHub settings")});
    answer(GitHubInstallations{false, true, {}});
    EXPECT_TRUE(row->isHidden());
    EXPECT_EQ(service.installationAsks, 1);
}

TEST_F(GitHubRouteRowTest, AFailedCheckOnlyChangesTheSubtitle)
{
    auto row = makeRow(std::nullopt);
    service.installations.fail(std::runtime_error("down"));
    test::drainEvents();
    EXPECT_TRUE(row->checkFailed());
    EXPECT_EQ(row->row()->subtitle(), QStringLiteral("Could not check this workspace's GitHub link"));
    EXPECT_EQ(routeRowLabels(*row), QStringList{QStringLiteral("GitHub settings")});
    EXPECT_FALSE(row->row()->error());
}

TEST_F(GitHubRouteRowTest, ButtonsFollowTheRights)
{
    auto accepting = makeRow(routeRowSource(true, true));
    answer(GitHubInstallations{true, false, {routeRowInstallation("acme"), routeRowInstallation("octo")}});
    EXPECT_EQ(accepting->row()->subtitle(), QStringLiteral("Events from acme, octo post here"));
    EXPECT_EQ(routeRowLabels(*accepting), (QStringList{QStringLiteral("Stop"), QStringLiteral("GitHub settings")}));

    accepting->setSource(routeRowSource(true, false));
    EXPECT_EQ(routeRowLabels(*accepting), QStringList{QStringLiteral("GitHub settings")});

    // Not accepting, and the viewer cannot manage the installations.
    accepting->setSource(std::nullopt);
    EXPECT_EQ(routeRowLabels(*accepting), QStringList{QStringLiteral("GitHub settings")});
}

TEST_F(GitHubRouteRowTest, RoutingIsBusyUnderGitHubAndASecondPressDoesNothing)
{
    auto row = makeRow(std::nullopt);
    answer(GitHubInstallations{true, true, {routeRowInstallation("acme")}});
    EXPECT_EQ(row->row()->subtitle(), QStringLiteral("Events from this workspace's GitHub post elsewhere or nowhere"));
    AppButton* route = routeRowButton(*row, QStringLiteral("Post GitHub events here"));
    ASSERT_TRUE(route);
    route->activate();
    test::drainEvents();
    EXPECT_TRUE(window.read(roomWaysInProvider(QStringLiteral("r1"))).state().isBusy(kWaysInGitHub));
    AppButton* busy = routeRowButton(*row, QStringLiteral("Post GitHub events here"));
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->isLoading());
    busy->activate();
    Q_EMIT busy->tapped(); // even a press that gets through
    test::drainEvents();
    EXPECT_EQ(service.creates, 1);
    EXPECT_TRUE(routeRowButton(*row, QStringLiteral("GitHub settings"))->isEnabled());

    service.token.complete();
    test::drainEvents();
    EXPECT_FALSE(window.read(roomWaysInProvider(QStringLiteral("r1"))).state().isBusy(kWaysInGitHub));
}

TEST_F(GitHubRouteRowTest, AFailureShowsUnderTheRowAndSettingsOpenTheConnectorPage)
{
    auto row = makeRow(std::nullopt);
    answer(GitHubInstallations{true, true, {}});
    EXPECT_EQ(row->row()->subtitle(), QStringLiteral("No GitHub account linked to this workspace"));
    routeRowButton(*row, QStringLiteral("Post GitHub events here"))->activate();
    service.token.fail(std::runtime_error("The route was refused."));
    test::drainEvents();
    ASSERT_TRUE(row->row()->error());
    EXPECT_FALSE(row->row()->error()->isEmpty());

    routeRowButton(*row, QStringLiteral("GitHub settings"))->activate();
    EXPECT_EQ(window.read(navigationProvider).state().activeFeature, QStringLiteral("settings"));
    EXPECT_EQ(window.read(navigationProvider).state().activeSubFeature, std::optional<QString>(QStringLiteral("connectors")));
}

} // namespace
} // namespace tolvik
