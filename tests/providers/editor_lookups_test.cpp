#include "providers/editor/editor_lookups.h"

#include "support/teams_wiring_fixture.h"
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

} // namespace
} // namespace tolvik
