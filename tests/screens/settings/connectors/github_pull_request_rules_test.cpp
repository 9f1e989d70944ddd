#include "api_context.h"
#include "dev_backend.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/repository_pr_rules_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "screens/settings/connectors/github_pull_request_rules.h"
#include "widgets/panels/panel_route.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <any>

namespace tolvik {
namespace {

ChatRoom prRulesRoom(const QString& id, const QString& name, std::optional<QString> teamId,
                     ChatRoomType type = ChatRoomType::group, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.name = name;
    room.teamId = std::move(teamId);
    room.type = type;
    room.parentRoomId = std::move(parent);
    return room;
}

TEST(ResultsRoomChoices, OnlyThisWorkspacesRoomsThatAreNeitherThreadsNorDirect)
{
    const QList<ChatRoom> rooms{prRulesRoom("r1", "CI", QStringLiteral("t1")),
                                prRulesRoom("r2", "Thread", QStringLiteral("t1"), ChatRoomType::group, QStringLiteral("r1")),
                                prRulesRoom("r3", "Ada", QStringLiteral("t1"), ChatRoomType::direct),
                                prRulesRoom("r4", "Other", QStringLiteral("t2")),
                                prRulesRoom("r5", "Personal", std::nullopt),
                                prRulesRoom("r6", "Builds", QStringLiteral("t1"), ChatRoomType::project)};
    QStringList ids;
    for (const ChatRoom& room : resultsRoomChoices(rooms, QStringLiteral("t1")))
        ids << room.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("r1"), QStringLiteral("r6")}));
}

class GitHubPullRequestRulesTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    GitHubPullRequestRulesTest()
    {
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        ci = backend->createRoom(QStringLiteral("group"), QStringLiteral("CI"), team, me.userId, {me.userId});
        devbackend::standInSetRepositoryPrSettings(backend->store(), team, Json::parse(R"([
            {"repository": "acme/api", "pr_auto_start": false, "pr_results_room_id": null}])"));
        // The window's sign-in: this test's token.
        root.read(sessionTokensProvider).setState(WindowTokens{[this] { return token; }});
        window.read(roomsNotifierProvider)
            .setRooms({prRulesRoom(ci, QStringLiteral("CI"), team),
                       prRulesRoom(QStringLiteral("thread"), QStringLiteral("Thread"), team, ChatRoomType::group, ci),
                       prRulesRoom(QStringLiteral("dm"), QStringLiteral("Ada"), team, ChatRoomType::direct),
                       prRulesRoom(QStringLiteral("elsewhere"), QStringLiteral("Studio"), QStringLiteral("t-other"))});
    }
    ~GitHubPullRequestRulesTest() override
    {
        delete view;
        Preferences::instance().remove(RepositoryPrRulesNotifier::cacheKey(me.userId, team));
    }

    GitHubRepositoryRules* shownRules()
    {
        view = new GitHubPullRequestRules(window, team, AppleTypography::captionStyle());
        host.window.setLayout(new QVBoxLayout);
        host.window.layout()->addWidget(view);
        if (!test::pumpUntil([this] { return !view->repositoryRows().isEmpty(); }))
            return nullptr;
        return view->repositoryRows().first();
    }
    PanelRoute* openRoute() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&host.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }
    ResultsRoomPanel* openPanel()
    {
        if (!test::pumpUntil([this] { return openRoute() && openRoute()->content(); }))
            return nullptr;
        return openRoute()->content()->findChild<ResultsRoomPanel*>();
    }
    int puts() { return int(backend->requestsTo(QStringLiteral("/api/v1/repositories/pr-settings"), "PUT").size()); }

    QString team;
    QString ci;
    test::SnackWindow host;
    StateContainer root;
    StateContainer window{root,
                          {signedInUserIdProvider.overrideWithValue(std::optional<QString>(me.userId)),
                           // The room list is the active workspace's.
                           activeWorkspaceTeamIdProvider.overrideWith(
                               [this](Watch&) { return std::optional<QString>(team); }),
                           repositoryPrRulesProvider.inScope(), roomsNotifierProvider.inScope(), chatRoomsProvider.inScope()}};
    GitHubPullRequestRules* view = nullptr;
};

TEST_F(GitHubPullRequestRulesTest, TurningReviewOnWithoutARoomAsksForOneFirst)
{
    GitHubRepositoryRules* rules = shownRules();
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->roomButton()->label(), QStringLiteral("Choose a room"));

    // Cancelled: nothing is sent and the switch stays off.
    rules->autoStartSwitch()->toggle();
    ResultsRoomPanel* panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->findChild<ThemedLabel*>(QStringLiteral("results-room-line"))->text(),
              QStringLiteral("Automatic reviews post their results here. Choose a room to switch them on."));
    EXPECT_EQ(panel->picker()->listedRoomIds(), QStringList{ci});
    panel->cancelButton()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return !openRoute(); }));
    test::drainEvents();
    EXPECT_EQ(puts(), 0);
    EXPECT_FALSE(rules->autoStartSwitch()->value());

    // Chosen: one request with the room and the review on.
    rules->autoStartSwitch()->toggle();
    panel = openPanel();
    ASSERT_TRUE(panel);
    openRoute()->close(std::any(prRulesRoom(ci, QStringLiteral("CI"), team)));
    ASSERT_TRUE(test::pumpUntil([this] { return puts() == 1; }));
    const Json body =
        Json::parse(backend->requestsTo(QStringLiteral("/api/v1/repositories/pr-settings"), "PUT").last().body.toStdString());
    EXPECT_EQ(body["pr_results_room_id"], ci.toStdString());
    EXPECT_EQ(body["pr_auto_start"], true);
    ASSERT_TRUE(test::pumpUntil([&] { return rules->autoStartSwitch()->value(); }));
    EXPECT_EQ(rules->roomButton()->label(), QStringLiteral("CI"));

    // Off never asks for a room.
    rules->autoStartSwitch()->toggle();
    test::drainEvents();
    EXPECT_FALSE(openRoute());
    ASSERT_TRUE(test::pumpUntil([this] { return puts() == 2; }));
}

TEST_F(GitHubPullRequestRulesTest, ARefusalShowsUnderTheRepositoryAndRestoresTheSwitch)
{
    devbackend::standInSetRepositoryPrSettings(backend->store(), team, Json::parse(R"([
        {"repository": "acme/api", "pr_auto_start": false, "pr_results_room_id": "gone-room"}])"));
    GitHubRepositoryRules* rules = shownRules();
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->roomButton()->label(), QStringLiteral("A room you are not in"));
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/repositories/pr-settings"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Only workspace admins can change this."}}));
    rules->autoStartSwitch()->toggle();
    EXPECT_TRUE(rules->autoStartSwitch()->value()) << "shown at once";
    ASSERT_TRUE(test::pumpUntil([&] { return !rules->errorLabel()->isHidden(); }));
    EXPECT_EQ(rules->errorLabel()->text(), QStringLiteral("Only workspace admins can change this."));
    EXPECT_FALSE(rules->autoStartSwitch()->value());
}

TEST_F(GitHubPullRequestRulesTest, FailureLineOnlyWhenNothingCanBeShown)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/repositories/pr-settings"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    view = new GitHubPullRequestRules(window, team, AppleTypography::captionStyle());
    host.window.setLayout(new QVBoxLayout);
    host.window.layout()->addWidget(view);
    ASSERT_TRUE(test::pumpUntil([this] { return !view->failureLine()->isHidden(); }));
    EXPECT_TRUE(view->repositoryRows().isEmpty());

    // No repository with rules: nothing at all.
    test::waitForTask(window.read(repositoryPrRulesProvider(team)).refreshRules());
    devbackend::standInSetRepositoryPrSettings(backend->store(), team, Json::array());
    test::waitForTask(window.read(repositoryPrRulesProvider(team)).refreshRules());
    EXPECT_TRUE(view->failureLine()->isHidden());
    EXPECT_TRUE(view->repositoryRows().isEmpty());
}

} // namespace
} // namespace tolvik
