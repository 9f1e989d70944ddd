#include "models/teams/team.h"
#include "providers/teams/workspace_notifier.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "screens/teams/teams_workspace_switcher_source.h"
#include "widgets/rail/workspace_switcher.h"
#include "support/fixtures/teams_wiring_fixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {

namespace {

Team railSwitcherTeam(const char* id, const char* name, Json extra = Json::object())
{
    Json json{{"id", id}, {"name", name}, {"created_by", "u"}, {"created_at", "2024-05-01T10:00:00Z"},
              {"updated_at", "2024-05-01T10:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json[it.key()] = it.value();
    return Team::fromJson(json);
}

QStringList railSwitcherNames(const std::vector<SwitcherEntry>& entries)
{
    QStringList names;
    for (const SwitcherEntry& entry : entries)
        names << (entry.kind == SwitcherEntryKind::divider ? QStringLiteral("-") : entry.name);
    return names;
}

} // namespace

TEST(TeamsSwitcherSnapshot, KeepsWorkspacesInListOrderAndLeavesGroupsOut)
{
    const QList<Team> teams{
        railSwitcherTeam("home", "Home", {{"team_type", "personal"}}),
        railSwitcherTeam("acme", "Acme",
                         {{"avatar_url", "https://img.example/a.png"}, {"server_url", "https://acme.example"},
                          {"server_status", "online"}, {"ai_character_name", "Ada"}}),
        railSwitcherTeam("design", "Design", {{"parent_team_id", "acme"}}),
        railSwitcherTeam("flagged", "Flagged group", {{"is_workspace", false}}),
        railSwitcherTeam("beta", "Beta", {{"is_workspace", true}}),
    };
    const SwitcherSnapshot snapshot = switcherSnapshotOf(QStringLiteral("acme"), teams,
                                                         {{QStringLiteral("beta"), 3}}, QStringLiteral("home"));
    EXPECT_EQ(snapshot.activeId, QStringLiteral("acme"));
    EXPECT_EQ(snapshot.personalTeamId, QStringLiteral("home"));
    ASSERT_EQ(snapshot.teams.size(), 3u);
    EXPECT_EQ(snapshot.teams[1], (SwitcherTeam{QStringLiteral("acme"), QStringLiteral("Acme"),
                                               QStringLiteral("https://img.example/a.png"),
                                               QStringLiteral("https://acme.example"), QStringLiteral("online"),
                                               QStringLiteral("Ada")}));
    EXPECT_EQ(snapshot.unread.value(QStringLiteral("beta")), 3);
    // The personal team names the personal entry; the active workspace is marked.
    const std::vector<SwitcherEntry> entries = switcherEntries(snapshot);
    EXPECT_EQ(railSwitcherNames(entries),
              (QStringList{"Home", "-", "Acme", "Beta", "-", "Create workspace"}));
    EXPECT_TRUE(entries[2].active);
    EXPECT_EQ(entries[3].unreadText, QStringLiteral("3"));
}

class TeamsSwitcherSourceTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        beta = backend->createTeam(QStringLiteral("Beta"), QStringLiteral("company"), alice.userId);
    }

    QString acme;
    QString beta;
};

TEST_F(TeamsSwitcherSourceTest, ShowsTheUsersWorkspacesAndSwitchesBetweenThem)
{
    TeamsWorkspaceSwitcherSource source(*state);
    // Nobody signed in yet: the personal entry, one divider and the creation entry.
    EXPECT_EQ(railSwitcherNames(switcherEntries(source.snapshot())),
              (QStringList{"My Space", "-", "Create workspace"}));
    EXPECT_TRUE(switcherEntries(source.snapshot())[0].active);

    QSignalSpy changes(&source, &WorkspaceSwitcherSource::changed);
    signInAlice();
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return source.snapshot().teams.size() == 3; }));
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(railSwitcherNames(switcherEntries(source.snapshot())),
              (QStringList{"Personal", "-", "Acme", "Beta", "-", "Create workspace"}));

    WorkspaceSwitcher switcher(&source);
    WorkspaceNotifier& workspace = state->read(workspaceProvider);
    const int version = state->read(workspaceVersionProvider).state();
    state->read(workspaceUnreadProvider).increment(acme, QStringLiteral("personal"));
    EXPECT_EQ(switcherEntries(source.snapshot())[2].unreadText, QStringLiteral("1"));

    switcher.choose(acme);
    EXPECT_EQ(workspace.mode(), acme);
    // The switch and the refresh after it; the refresh clears the unread count.
    EXPECT_EQ(state->read(workspaceVersionProvider).state(), version + 2);
    std::vector<SwitcherEntry> entries = switcherEntries(source.snapshot());
    EXPECT_FALSE(entries[0].active);
    EXPECT_TRUE(entries[2].active);
    EXPECT_EQ(entries[2].unreadText, QString());
    EXPECT_EQ(source.snapshot().unread.value(acme), 0);

    switcher.choose(QStringLiteral("personal"));
    EXPECT_EQ(workspace.mode(), QStringLiteral("personal"));
    EXPECT_TRUE(switcherEntries(source.snapshot())[0].active);
}

TEST_F(TeamsSwitcherSourceTest, CreatingAWorkspaceSwitchesOnlyWhenTheDialogAnswersAnId)
{
    signInAlice();
    TeamsWorkspaceSwitcherSource source(*state);
    WorkspaceSwitcher switcher(&source);
    WorkspaceNotifier& workspace = state->read(workspaceProvider);

    // No creation dialog yet: the choice changes nothing.
    switcher.choose(QString::fromLatin1(kCreateWorkspaceValue));
    EXPECT_EQ(workspace.mode(), QStringLiteral("personal"));

    std::optional<QString> answer;
    TeamsWorkspaceSwitcherSource::setCreator([&](std::function<void(std::optional<QString>)> done) { done(answer); });
    switcher.choose(QString::fromLatin1(kCreateWorkspaceValue));
    EXPECT_EQ(workspace.mode(), QStringLiteral("personal"));
    answer = beta;
    switcher.choose(QString::fromLatin1(kCreateWorkspaceValue));
    TeamsWorkspaceSwitcherSource::setCreator({});
    EXPECT_EQ(workspace.mode(), beta);
}

} // namespace tolvik
