#include "models/computers/terminal_choice.h"

#include "core/computers/terminal_routes.h"
#include "models/connectors/github_installations.h"
#include "models/tasks/list/task_shortcuts.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json terminalChoiceComputer(const char* id, const char* state = "online", bool shell = true, bool interactive = true,
                            Json resources = Json::array())
{
    return Json{{"id", id},
                {"kind", "personal"},
                {"location", "desk"},
                {"can_use", true},
                {"state", state},
                {"shell_enabled", shell},
                {"capabilities", {{"terminal", {{"interactive", interactive}}}}},
                {"resources", std::move(resources)},
                {"display_name", id}};
}

Json terminalChoiceDefault(const char* computerId, Json resourceId = Json())
{
    return Json{{"computerId", computerId}, {"program", "shell"}, {"resourceId", std::move(resourceId)}};
}

TEST(TerminalChoiceTest, OwnAndReadyComputersAreReadFromTheirEntries)
{
    Json cloud = terminalChoiceComputer("cloud");
    cloud["location"] = "cloud";
    Json shared = terminalChoiceComputer("shared");
    shared["kind"] = "shared";
    Json unusable = terminalChoiceComputer("unusable");
    unusable["can_use"] = "yes"; // only JSON true counts
    Json noTerminal = terminalChoiceComputer("plain");
    noTerminal["capabilities"] = Json{{"terminal", true}};
    const std::vector<Json> all{terminalChoiceComputer("desk"), cloud, shared, unusable, noTerminal,
                                terminalChoiceComputer("asleep", "offline")};

    QStringList own;
    for (const Json& entry : ownComputers(all))
        own.append(QString::fromStdString(entry.value("id", "")));
    EXPECT_EQ(own, (QStringList{"desk", "plain", "asleep"}));
    QStringList ready;
    for (const Json& entry : terminalReadyComputers(all))
        ready.append(QString::fromStdString(entry.value("id", "")));
    EXPECT_EQ(ready, (QStringList{"desk", "cloud", "shared"}));
}

TEST(TerminalChoiceTest, RunOnPrefersTheExplicitChoiceThenTheSavedDefaultThenTheRoom)
{
    const std::vector<Json> own{terminalChoiceComputer("a"), terminalChoiceComputer("b"),
                                terminalChoiceComputer("off", "offline"), terminalChoiceComputer("noshell", "online", false)};
    const std::vector<Json> ready = terminalReadyComputers(own);
    struct Case
    {
        const char* name;
        std::optional<QString> runOn;
        std::optional<Json> saved;
        QString expected;
    };
    const QList<Case> cases{
        {"room asked", QStringLiteral("room"), terminalChoiceDefault("a"), QStringLiteral("room")},
        {"a startable computer asked", QStringLiteral("b"), terminalChoiceDefault("a"), QStringLiteral("b")},
        {"an offline one asked: the room, not the default", QStringLiteral("off"), terminalChoiceDefault("a"),
         QStringLiteral("room")},
        {"one without shells asked", QStringLiteral("noshell"), std::nullopt, QStringLiteral("room")},
        {"a gone one asked", QStringLiteral("gone"), terminalChoiceDefault("a"), QStringLiteral("room")},
        {"nothing asked: the default", std::nullopt, terminalChoiceDefault("a"), QStringLiteral("a")},
        {"a default that cannot start", std::nullopt, terminalChoiceDefault("off"), QStringLiteral("room")},
        {"nothing at all", std::nullopt, std::nullopt, QStringLiteral("room")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminalRunOn(own, c.runOn, ready, c.saved), c.expected) << c.name;
}

TEST(TerminalChoiceTest, ASavedDefaultIsUsedOnlyWhileItsComputerAndRepositoryAreThere)
{
    const Json repos = Json::array({Json{{"kind", "repository"}, {"id", "repo-1"}, {"display_name", "api"}},
                                    Json{{"kind", "repository"}, {"id", "repo-2"}},
                                    Json{{"kind", "folder"}, {"id", "f"}}, Json{{"kind", "repository"}}});
    const std::vector<Json> ready{terminalChoiceComputer("a", "online", true, true, repos),
                                  terminalChoiceComputer("noshell", "online", false)};
    ASSERT_EQ(repositoriesOn(ready[0]),
              (QList<TerminalRepository>{{"repo-1", "api"}, {"repo-2", "Repository"}}));

    TerminalChoice folder;
    folder.computerId = QStringLiteral("a");
    EXPECT_EQ(usableTerminalDefault(terminalChoiceDefault("a"), ready), folder);
    TerminalChoice inRepo = folder;
    inRepo.resourceId = QStringLiteral("repo-2");
    EXPECT_EQ(usableTerminalDefault(terminalChoiceDefault("a", "repo-2"), ready), inRepo);
    EXPECT_FALSE(usableTerminalDefault(terminalChoiceDefault("a", "removed"), ready)) << "its repository went";
    EXPECT_FALSE(usableTerminalDefault(terminalChoiceDefault("noshell"), ready));
    EXPECT_FALSE(usableTerminalDefault(terminalChoiceDefault("elsewhere"), ready));
    EXPECT_FALSE(usableTerminalDefault(std::nullopt, ready));

    EXPECT_TRUE(asksWhereToWork(ready[0], false)) << "repositories always ask";
    EXPECT_FALSE(asksWhereToWork(ready[1], false));
    EXPECT_TRUE(asksWhereToWork(ready[1], true));
    EXPECT_EQ(terminalDefaultValue(inRepo), terminalChoiceDefault("a", "repo-2"));
    EXPECT_EQ(terminalDefaultValue(folder), terminalChoiceDefault("a"));
}

TEST(TerminalChoiceTest, TheWorkInPanelOffersTheWorkspaceRepositoryOnlyWithoutRepositoriesAndWithGitHub)
{
    GitHubInstallations suspended;
    suspended.configured = true;
    GitHubInstallation gone;
    gone.suspended = true;
    suspended.installations = {gone, gone};
    EXPECT_EQ(githubConnected(suspended), false);
    GitHubInstallations live = suspended;
    live.installations.append(GitHubInstallation{});
    EXPECT_EQ(githubConnected(live), true);
    EXPECT_EQ(githubConnected(GitHubInstallations{}), std::nullopt) << "no app configured";

    const Json bare = terminalChoiceComputer("a");
    const Json withRepo = terminalChoiceComputer(
        "b", "online", true, true, Json::array({Json{{"kind", "repository"}, {"id", "r"}, {"display_name", "web"}}}));
    using K = WorkInRow::Kind;
    const auto kinds = [](const QList<WorkInRow>& rows) {
        QList<K> found;
        for (const WorkInRow& row : rows)
            found.append(row.kind);
        return found;
    };
    struct Case
    {
        const char* name;
        Json computer;
        WorkInGitHub github;
        QList<K> expected;
    };
    const QList<Case> cases{
        {"not known yet", bare, {}, {K::workspaceRepository, K::ownFolder}},
        {"connected", bare, {true, false}, {K::workspaceRepository, K::ownFolder}},
        {"every installation suspended", bare, {false, false}, {K::connectGitHub, K::ownFolder}},
        {"no app for the team", bare, {std::nullopt, true}, {K::ownFolder}},
        {"repositories, whatever GitHub says", withRepo, {false, false}, {K::ownFolder, K::repository}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kinds(workInRows(c.computer, c.github)), c.expected) << c.name;

    const QList<WorkInRow> suspendedRows = workInRows(bare, {false, false});
    EXPECT_EQ(suspendedRows[0].label, QStringLiteral("Connect GitHub to use this workspace's repository"));
    EXPECT_FALSE(suspendedRows[0].choice);
    EXPECT_EQ(suspendedRows[1].label, QStringLiteral("A folder of its own"));
    const QList<WorkInRow> known = workInRows(bare, {});
    EXPECT_TRUE(known[0].choice->chooseRepository);
    EXPECT_EQ(known[0].choice->computerId, QStringLiteral("a"));
    EXPECT_EQ(workInRows(withRepo, {})[1].choice->resourceId, QStringLiteral("r"));
    EXPECT_EQ(workInRows(withRepo, {})[1].label, QStringLiteral("web"));
}

TEST(TerminalChoiceTest, CapacityAndRunOnTexts)
{
    EXPECT_EQ(capacityExplanation(0), QStringLiteral("Close one of your terminals to start the new one."));
    EXPECT_EQ(capacityExplanation(1),
              QStringLiteral("Close one of your terminals to start the new one. 1 more is in use by others."));
    EXPECT_EQ(capacityExplanation(3),
              QStringLiteral("Close one of your terminals to start the new one. 3 more are in use by others."));
    EXPECT_FALSE(capacityHolderStarted(QStringLiteral("yesterday")));
    EXPECT_TRUE(capacityHolderStarted(QStringLiteral("2026-01-05T15:04:00Z"))->startsWith(QStringLiteral("Started Jan ")));

    const std::vector<Json> own{terminalChoiceComputer("desk"), terminalChoiceComputer("asleep", "offline"),
                                terminalChoiceComputer("locked", "online", false),
                                terminalChoiceComputer("plain", "online", true, false)};
    const QList<RunOnOption> options = runOnOptions(own, terminalReadyComputers(own));
    ASSERT_EQ(options.size(), 5);
    EXPECT_EQ(options[0], (RunOnOption{"room", "This thread's computer", std::nullopt}));
    EXPECT_EQ(options[1].why, std::nullopt);
    EXPECT_EQ(options[2].why, QStringLiteral("Offline"));
    EXPECT_EQ(options[3].why, QStringLiteral("Shell access is off. Turn it on in Settings › Your computers."));
    EXPECT_EQ(options[4].why, QStringLiteral("Cannot open a terminal"));
}

TEST(TerminalChoiceTest, RoutesAndTheNewTerminalShortcut)
{
    EXPECT_EQ(taskTerminalPath(QStringLiteral("t1"), QStringLiteral("e1"), QStringLiteral("e2")),
              QStringLiteral("/tasks/t1?terminal=e1&split=e2"));
    EXPECT_EQ(runTerminalPath(QStringLiteral("r1")), QStringLiteral("/runs/r1/terminal"));
    const auto decision = [](Qt::KeyboardModifiers mods) {
        return taskShortcutFor(TaskShortcutKey{Qt::Key_T, mods}, u"/tasks/t1", false).action;
    };
    EXPECT_EQ(decision(Qt::ControlModifier), TaskShortcutAction::newTerminal);
    EXPECT_NE(decision(Qt::ControlModifier | Qt::ShiftModifier), TaskShortcutAction::newTerminal);
    EXPECT_NE(decision(Qt::MetaModifier), TaskShortcutAction::newTerminal);
}

} // namespace
} // namespace tolvik
