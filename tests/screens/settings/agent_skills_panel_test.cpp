#include "screens/settings/agents/agent_skills_panel.h"
#include "services/backend/backend_api_exception.h"
#include "support/ui/agents_settings_fixture.h"
#include "support/ui/shown_widgets.h"
#include "support/wait_for_task.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

namespace tolvik {
namespace {

SkillImportItem skillsItem(const QString& path, bool importable)
{
    SkillImportItem item;
    item.path = path;
    item.key = path.section(QLatin1Char('/'), -1);
    item.status = importable ? QStringLiteral("importable") : QStringLiteral("skipped");
    return item;
}

QStringList skillsSentPaths(const SkillImportRequest& request)
{
    QStringList paths;
    for (const SkillImportSource& file : request.files.value_or(QList<SkillImportSource>()))
        paths.append(file.path);
    return paths;
}

class AgentSkillsPanelTest : public ::testing::Test, public test::AgentsSettingsFixture
{
protected:
    AgentSkillsPanel* open(ConfiguredAgent agent)
    {
        AgentSkillsPanel::Pickers pickers;
        pickers.files = [this](QWidget*) -> QCoro::Task<QStringList> { co_return pickedFiles; };
        pickers.folder = [this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return pickedFolder; };
        panel = show(new AgentSkillsPanel(state(), std::move(agent), pickers, [this] { ++closed; }));
        return panel;
    }

    QString write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    QStringList pickedFiles;
    std::optional<QString> pickedFolder;
    AgentSkillsPanel* panel = nullptr;
    int closed = 0;
};

TEST_F(AgentSkillsPanelTest, TheTagStartsFromTheAgentAndAnInvalidOneBlocksEverySend)
{
    open(test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Hiring screener")));
    EXPECT_EQ(panel->tagField()->text(), QStringLiteral("hiring-screener"));

    panel->tagField()->setText(QStringLiteral("!!!"));
    panel->addressField()->setText(QStringLiteral("https://github.com/o/r/tree/main/skills"));
    EXPECT_FALSE(panel->tagValid());
    EXPECT_FALSE(panel->findButton()->interactionEnabled());
    // Enter in the address field follows the Find button.
    Q_EMIT panel->addressField()->submitted(panel->addressField()->text());
    test::waitForTask(panel->pickFiles());
    test::drainEvents();
    panel->tagField()->setText(QStringLiteral("skills"));
    panel->addressField()->setText(QStringLiteral("   "));
    Q_EMIT panel->addressField()->submitted(panel->addressField()->text());
    test::drainEvents();
    EXPECT_TRUE(configured.imports.isEmpty());

    panel->addressField()->setText(QStringLiteral(" https://github.com/o/r "));
    Q_EMIT panel->addressField()->submitted(panel->addressField()->text());
    ASSERT_TRUE(test::pumpUntil([&] { return configured.imports.size() == 1; }));
    EXPECT_EQ(configured.imports[0].sourceUrl, QStringLiteral("https://github.com/o/r"));
    EXPECT_EQ(configured.imports[0].tag, QStringLiteral("skills"));
    EXPECT_TRUE(configured.imports[0].dryRun);
    EXPECT_EQ(configured.imports[0].teamId, QStringLiteral("personal-team"));
}

TEST_F(AgentSkillsPanelTest, PickedFilesBecomeSkillsAndTheRestIsNamed)
{
    ConfiguredAgent agent = test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout"));
    agent.skillTags = {QStringLiteral("scouting")};
    open(agent);
    panel->select(AgentSkillsPanel::Source::files);
    const struct
    {
        QStringList names;
        QStringList sent;
    } cases[] = {
        {{"SKILL.md", "a.md", "b.txt"}, {"1/SKILL.md", "1/a.md", "1/b.txt"}},
        {{"a.md", "b.md", "table-columns.yaml"}, {"1/a.md", "2/b.md"}},
    };
    for (const auto& c : cases) {
        pickedFiles.clear();
        for (const QString& name : c.names)
            pickedFiles.append(write(QStringLiteral("pick/") + name, "text"));
        test::waitForTask(panel->pickFiles());
        ASSERT_FALSE(configured.imports.isEmpty());
        EXPECT_EQ(skillsSentPaths(configured.imports.last()), c.sent);
        EXPECT_EQ(configured.imports.last().tag, QStringLiteral("scouting"));
    }

    pickedFiles = {write(QStringLiteral("img/logo.png"), QByteArray("\x89PNG\0\0", 6)), write(QStringLiteral("img/notes.md"), "notes")};
    test::waitForTask(panel->pickFiles());
    EXPECT_EQ(skillsSentPaths(configured.imports.last()), QStringList{QStringLiteral("1/notes.md")});
    ASSERT_TRUE(test::pumpUntil([&] { return find<QLabel>(QStringLiteral("agent-skills-dropped")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("agent-skills-dropped"))->text(),
              QStringLiteral("Left out 1 file that is not text or over 512,000 characters: logo.png"));

    const int sent = int(configured.imports.size());
    pickedFiles = {write(QStringLiteral("only.png"), QByteArray("\0", 1))};
    test::waitForTask(panel->pickFiles());
    EXPECT_EQ(panel->error(), QStringLiteral("None of those is a text file."));
    EXPECT_FALSE(panel->canRetry());
    EXPECT_EQ(configured.imports.size(), sent);
}

TEST_F(AgentSkillsPanelTest, AFolderSendsNoHiddenFilesAndRefusesMoreThan2000)
{
    open(test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout")));
    panel->select(AgentSkillsPanel::Source::files);
    write(QStringLiteral("skill/SKILL.md"), "# Skill");
    write(QStringLiteral("skill/.hidden.md"), "hidden");
    write(QStringLiteral("skill/.git/HEAD"), "ref");
    pickedFolder = dir.filePath(QStringLiteral("skill"));
    test::waitForTask(panel->pickFolder());
    ASSERT_EQ(configured.imports.size(), 1);
    EXPECT_EQ(skillsSentPaths(configured.imports[0]), QStringList{QStringLiteral("skill/SKILL.md")});
    EXPECT_TRUE(panel->leftOut().isEmpty());

    for (int i = 0; i < 2001; ++i)
        write(QStringLiteral("many/f%1.md").arg(i), "x");
    pickedFolder = dir.filePath(QStringLiteral("many"));
    test::waitForTask(panel->pickFolder());
    EXPECT_EQ(panel->error(), QStringLiteral("A collection holds at most 2000 files."));
    EXPECT_FALSE(panel->canRetry());
    EXPECT_EQ(configured.imports.size(), 1);
}

TEST_F(AgentSkillsPanelTest, ThePreviewTicksWhatCanBeImportedAndTheCommitGoesToTheAgent)
{
    configured.server = {test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout"))};
    test::waitForTask(state().read(configuredAgentsProvider).hydrate(QStringLiteral("u1"), QStringLiteral("personal-team")));
    ASSERT_TRUE(test::pumpUntil([&] { return state().read(configuredAgentsProvider).state().agents.size() == 1; }));
    configured.importReply = [](const SkillImportRequest& request) {
        SkillImportResult reply;
        reply.commit = QStringLiteral("abc123");
        reply.skills = {skillsItem("s/one", true), skillsItem("s/two", true), skillsItem("s/skip", false),
                        skillsItem("s/three", true)};
        if (!request.dryRun) {
            reply.effect = QStringLiteral("Imported 2 skills under scouting.");
            reply.agent = SkillImportAgent{QStringLiteral("a1"), {QStringLiteral("scouting")}, std::nullopt, false};
        }
        return reply;
    };
    open(test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout")));
    panel->addressField()->setText(QStringLiteral("https://github.com/o/r"));
    test::waitForTask(panel->find());
    ASSERT_TRUE(panel->preview());
    EXPECT_EQ(AgentSkillsPanel::previewHeader(*panel->preview()), QStringLiteral("3 importable, 1 skipped"));
    EXPECT_EQ(panel->selection(), (QStringList{"s/one", "s/two", "s/three"}));
    EXPECT_EQ(panel->importButton()->label(), QStringLiteral("Import 3 skills"));
    EXPECT_EQ(panel->previewList()->height(), 4 * AgentSkillsPanel::kRowHeight);
    panel->toggleSkill(QStringLiteral("s/skip"));
    EXPECT_EQ(panel->selection().size(), 3);
    panel->selectNone();
    EXPECT_FALSE(panel->importButton()->interactionEnabled());
    panel->selectAll();
    EXPECT_EQ(panel->selection().size(), 3);
    panel->toggleSkill(QStringLiteral("s/one"));
    panel->toggleSkill(QStringLiteral("s/one"));
    EXPECT_EQ(panel->importButton()->label(), QStringLiteral("Import 3 skills"));

    test::waitForTask(panel->import());
    const SkillImportRequest& commit = configured.imports.last();
    EXPECT_FALSE(commit.dryRun);
    EXPECT_EQ(commit.paths, (QStringList{"s/two", "s/three", "s/one"})); // the order of selection
    EXPECT_EQ(commit.commit, QStringLiteral("abc123"));
    EXPECT_EQ(commit.agentId, QStringLiteral("a1"));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(test::showsLabelText(&shown.window, QStringLiteral("Imported 2 skills under scouting.")));
    EXPECT_EQ(state().read(configuredAgentsProvider).state().agents[0].skillTags, QStringList{QStringLiteral("scouting")});

    // Changing the tag drops the preview and the import button.
    panel->tagField()->setText(QStringLiteral("other"));
    EXPECT_FALSE(panel->preview());
    EXPECT_FALSE(panel->importButton()->isVisibleTo(panel));
}

TEST_F(AgentSkillsPanelTest, AFailedDryRunOffersARetryOfTheSameRequest)
{
    open(test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout")));
    panel->addressField()->setText(QStringLiteral("https://github.com/o/r"));
    configured.refuseNext(QStringLiteral("import"), 502, QStringLiteral("bad_gateway"), QStringLiteral("GitHub did not answer."));
    test::waitForTask(panel->find());
    EXPECT_EQ(panel->error(), QStringLiteral("GitHub did not answer."));
    ASSERT_TRUE(panel->canRetry());
    test::waitForTask(panel->retry());
    EXPECT_EQ(panel->error(), std::nullopt);
    ASSERT_EQ(configured.imports.size(), 2);
    EXPECT_EQ(configured.imports[1].sourceUrl, configured.imports[0].sourceUrl);
}

TEST_F(AgentSkillsPanelTest, AnExistingTagIsGivenAndThePanelClosesAtOnce)
{
    configured.server = {test::agentsUiAgent(QStringLiteral("a1"), QStringLiteral("Scout"))};
    configured.server[0].skillTags = {QStringLiteral("mine")};
    test::waitForTask(state().read(configuredAgentsProvider).hydrate(QStringLiteral("u1"), QStringLiteral("personal-team")));
    ASSERT_TRUE(test::pumpUntil([&] { return state().read(configuredAgentsProvider).state().agents.size() == 1; }));
    configured.publishedTags = {{QStringLiteral("zeta"), 1}, {QStringLiteral("mine"), 4}, {QStringLiteral("alpha"), 2}};
    open(configured.server[0]);
    panel->select(AgentSkillsPanel::Source::existing);
    ASSERT_TRUE(test::pumpUntil([&] { return !panel->offeredTags().isEmpty(); }));
    EXPECT_EQ(panel->offeredTags(), (QStringList{"alpha", "zeta"}));
    ASSERT_TRUE(test::pumpUntil([&] { return find(QStringLiteral("agent-skills-tag-alpha")) != nullptr; }));
    tap(find(QStringLiteral("agent-skills-tag-alpha")));
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return configured.callsOf(QStringLiteral("update")).size() == 1; }));
    EXPECT_EQ(configured.callsOf(QStringLiteral("update"))[0].patch.skillTags, (QStringList{"mine", "alpha"}));
}

} // namespace
} // namespace tolvik
