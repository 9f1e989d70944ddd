#include "providers/editor/editor_lookups.h"

#include "providers/tasks/links/editor_entity_search.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fixtures/search_stand_in.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "utils/json/json.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class EditorPeopleTest : public test::TeamsWiringTest
{
};

// The workspace's members as the stand-in stores them: not the user, not the nameless.
TEST_F(EditorPeopleTest, MembersOtherThanTheUserWithADisplayName)
{
    const auto nameless = backend.createAccount(QStringLiteral("nameless@example.com"), QStringLiteral("   "));
    const QString workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
    backend->addTeamMember(workspace, nameless.userId, QStringLiteral("member"));
    signInAlice();

    const QList<EditorPerson> people = test::waitForTask(listEditorPeople(*state, workspace));
    ASSERT_EQ(people.size(), 1);
    EXPECT_EQ(people.first().id, bob.userId);
    EXPECT_EQ(people.first().name, QStringLiteral("Bob"));
}

TEST_F(EditorPeopleTest, NoWorkspaceAnswersNobody)
{
    signInAlice();
    EXPECT_TRUE(test::waitForTask(listEditorPeople(*state, QString())).isEmpty());
}

// A typed query is the link search of the active workspace.
TEST(EditorEntities, AQueryIsTheActiveWorkspacesLinkSearch)
{
    test::SearchStandIn standIn;
    StateContainer root;
    standIn.signIn(root);
    StateContainer state(root, {activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-x")))});
    standIn.answerSearch(Json{{"items", Json::array({Json{{"entity_id", "e1"},
                                                          {"title", "Launch plan"},
                                                          {"type", "task"},
                                                          {"navigation", {{"kind", "task"}, {"id", "t-1"}}}}})}});
    const QList<LinkableEntity> found = test::waitForTask(
        searchEditorEntities(state, QStringLiteral(" launch "), {QStringLiteral("document"), QStringLiteral("task")}));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id, QStringLiteral("t-1"));
    EXPECT_EQ(found.first().kind, QStringLiteral("task"));
    const Json body = parseJson(QByteArrayView(standIn.searchRequests().last().body)).value_or(Json());
    EXPECT_EQ(body["workspace_id"], "team-x");
    EXPECT_EQ(body["types"], Json::array({"document", "task", "subtask"}));
}

TEST(EditorEntities, AnEmptyQueryForTasksOnlySendsNothing)
{
    test::SearchStandIn standIn;
    StateContainer root;
    standIn.signIn(root);
    StateContainer state(root, {activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("team-x")))});
    EXPECT_TRUE(test::waitForTask(searchEditorEntities(state, QString(), {QStringLiteral("task")})).isEmpty());
    EXPECT_TRUE(standIn.searchRequests().isEmpty());
}

} // namespace
} // namespace tolvik
