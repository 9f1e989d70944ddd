#include "widgets/tasks/sections/task_subtasks_section.h"

#include "models/stages/subject_stage.h"
#include "models/wallet/reward_effect_edits.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/sections/task_section_buttons.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

Task task(const QString& id, TaskStatus status = TaskStatus::todo, QList<TaskParentLink> links = {})
{
    TaskData data;
    data.id = id;
    data.title = QStringLiteral("Task ") + id;
    data.status = status;
    data.parentLinks = std::move(links);
    return Task(std::move(data));
}

TaskParentLink under(const QString& stage)
{
    TaskParentLink link;
    link.parentId = QStringLiteral("p");
    link.stageGroup = QStringLiteral("flow");
    link.stage = stage;
    return link;
}

SubjectStage secondOfFour()
{
    SubjectStage stage;
    stage.group.key = QStringLiteral("flow");
    for (int i = 1; i <= 4; ++i)
        stage.group.stages.append({QStringLiteral("s%1").arg(i), QStringLiteral("Stage %1").arg(i)});
    stage.stage = QStringLiteral("s2");
    return stage;
}

TaskSubtasksSectionInputs inputsWith(QList<Task> children, bool canEdit = true)
{
    TaskSubtasksSectionInputs inputs;
    inputs.task = task(QStringLiteral("p"));
    inputs.childrenByParent.insert(QStringLiteral("p"), std::move(children));
    inputs.canEdit = canEdit;
    return inputs;
}

TEST(TaskSubtasksSection, GroupsByStageAroundTheCurrentOne)
{
    TaskSubtasksSectionInputs inputs = inputsWith({task(QStringLiteral("a"), TaskStatus::done, {under(QStringLiteral("s1"))}),
                                                   task(QStringLiteral("b"), TaskStatus::todo, {under(QStringLiteral("s4"))}),
                                                   task(QStringLiteral("c"))});
    inputs.stage = secondOfFour();
    TaskSubtasksSection section(inputs);
    section.resize(800, 600);

    EXPECT_EQ(section.keys(), (QStringList{QStringLiteral("subtask-stage-s1"), QStringLiteral("subtask-stage-s2"),
                                           QStringLiteral("subtask-stage-s2/add"), QStringLiteral("subtask-stage-s4"),
                                           QStringLiteral("subtask-stage-other"),
                                           QStringLiteral("subtask-stage-other/subtask-row-c")}))
        << "done and later stages start folded, now and Other open, Other without an add pill, s3 absent";
    EXPECT_FALSE(section.isStageExpanded(QStringLiteral("s1")));
    EXPECT_TRUE(section.isStageExpanded(QStringLiteral("s2")));
    EXPECT_FALSE(section.isStageExpanded(QStringLiteral("s4")));
    EXPECT_TRUE(section.isStageExpanded(QStringLiteral("other")));

    QList<std::pair<QString, std::optional<std::pair<QString, QString>>>> added;
    QObject::connect(&section, &TaskSubtasksSection::addRequested, &section,
                     [&added](const QString& parent, const std::optional<std::pair<QString, QString>>& stage) {
                         added.append({parent, stage});
                     });
    section.addUnder(QStringLiteral("subtask-stage-s2/add"));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].first, QStringLiteral("p"));
    EXPECT_EQ(added[0].second, std::make_optional(std::make_pair(QStringLiteral("flow"), QStringLiteral("s2"))));

    section.toggleStage(QStringLiteral("s2"));
    section.toggleStage(QStringLiteral("s1"));
    section.setInputs(inputs); // a redraw keeps the choices
    EXPECT_FALSE(section.isStageExpanded(QStringLiteral("s2")));
    EXPECT_TRUE(section.keys().contains(QStringLiteral("subtask-stage-s1/subtask-row-a")));
}

TEST(TaskSubtasksSection, ReadersGetNoAddControlsAnywhere)
{
    TaskSubtasksSectionInputs inputs = inputsWith({task(QStringLiteral("a"))}, false);
    inputs.childrenByParent.insert(QStringLiteral("a"), {task(QStringLiteral("a1"))});
    TaskSubtasksSection section(inputs);
    section.show();
    EXPECT_TRUE(section.headerAddPill()->isHidden());
    section.setRowExpanded(QStringLiteral("subtask-row-a"), true);
    section.loadFinished(QStringLiteral("a"), true);
    EXPECT_EQ(section.keys(), (QStringList{QStringLiteral("subtask-row-a"), QStringLiteral("subtask-row-a/a1")}))
        << "an expanded row offers its add pill only to editors";
    QWidget* row = section.list()->rowForKey(QStringLiteral("subtask-row-a"));
    ASSERT_NE(row, nullptr);
    QWidget* plus = row->findChild<QWidget*>(QStringLiteral("subtask-add-child"));
    ASSERT_NE(plus, nullptr);
    EXPECT_TRUE(plus->isHidden()) << "and its plus button too";

    inputs.stage = secondOfFour();
    section.setInputs(inputs);
    for (const QString& key : section.keys())
        EXPECT_FALSE(key.endsWith(QLatin1String("/add"))) << key.toStdString();
}

TEST(TaskSubtasksSection, ProgressEmptyAndLoadingTexts)
{
    TaskSubtasksSection section(inputsWith({task(QStringLiteral("a"), TaskStatus::done), task(QStringLiteral("b")),
                                            task(QStringLiteral("c"))}));
    EXPECT_EQ(section.progressText(), QStringLiteral("1/3 · 33%"));

    TaskSubtasksSectionInputs none;
    none.task = task(QStringLiteral("q"));
    TaskSubtasksSection empty(none);
    QSignalSpy loads(&empty, &TaskSubtasksSection::loadRequested);
    empty.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads.size() == 1; }));
    EXPECT_EQ(empty.bodyText(), QStringLiteral("Loading subtasks…"));
    empty.loadFinished(QStringLiteral("q"), true);
    EXPECT_EQ(empty.bodyText(), QStringLiteral("Nothing broken down yet — add the first step below."));
    empty.setInputs(none); // the same task: no reload
    empty.loadFinished(QStringLiteral("q"), false);
    EXPECT_EQ(loads.size(), 1);
    TaskSubtasksSectionInputs other = none;
    other.task = task(QStringLiteral("r"));
    empty.setInputs(other);
    EXPECT_EQ(loads.size(), 2) << "another task loads again";
    empty.loadFinished(QStringLiteral("r"), false);
    EXPECT_EQ(empty.bodyText(), QStringLiteral("Couldn't load subtasks"));
}

TEST(TaskSubtasksSection, AnOpenSiblingItDependsOnBlocksTheStatus)
{
    Task first = task(QStringLiteral("a"));
    Task second = task(QStringLiteral("b"));
    second.edit().dependsOn = {QStringLiteral("a")};
    TaskSubtasksSection section(inputsWith({first, second}));
    const auto blocked = section.rowFacts(QStringLiteral("subtask-row-b"));
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->blockers, 1);
    EXPECT_FALSE(blocked->statusChangeable);
    EXPECT_EQ(blocked->tooltip, QStringLiteral("Blocked by 1 unfinished task"));

    first.edit().status = TaskStatus::done;
    section.setInputs(inputsWith({first, second}));
    EXPECT_TRUE(section.rowFacts(QStringLiteral("subtask-row-b"))->statusChangeable);
}

TEST(TaskSubtasksSection, ChipsShowOnlyOnWideWindowsAndTheMarkWithRewards)
{
    Task a = task(QStringLiteral("a"));
    a.edit().estimatedHours = 4.0;
    Task b = task(QStringLiteral("b"));
    b.edit().estimatedHours = 1.5;
    b.edit().rewardEffects = {bestPracticeEffect()};
    TaskSubtasksSectionInputs inputs = inputsWith({a, b});
    inputs.showRewards = true;
    QWidget window;
    window.resize(800, 600);
    auto* section = new TaskSubtasksSection(inputs, nullptr, {}, &window);
    EXPECT_EQ(section->rowFacts(QStringLiteral("subtask-row-a"))->chips, QStringList{QStringLiteral("~4h")});
    EXPECT_EQ(section->rowFacts(QStringLiteral("subtask-row-b"))->chips, QStringList{QStringLiteral("~1.5h")});
    EXPECT_TRUE(section->rowFacts(QStringLiteral("subtask-row-b"))->bestPractice);
    window.resize(600, 600);
    EXPECT_TRUE(section->rowFacts(QStringLiteral("subtask-row-a"))->chips.isEmpty());
    inputs.showRewards = false;
    section->setInputs(inputs);
    EXPECT_FALSE(section->rowFacts(QStringLiteral("subtask-row-b"))->bestPractice);
}

TEST(TaskSubtasksSection, ExpandingLoadsOnceAndRowsOpenTheirTask)
{
    TaskSubtasksSection section(inputsWith({task(QStringLiteral("a"))}));
    QSignalSpy loads(&section, &TaskSubtasksSection::loadRequested);
    QStringList opens;
    QObject::connect(&section, &TaskSubtasksSection::openRequested, &section,
                     [&opens](const Task& subtask) { opens.append(subtask->id); });
    section.setRowExpanded(QStringLiteral("subtask-row-a"), true);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0][0].toString(), QStringLiteral("a"));
    EXPECT_TRUE(section.keys().contains(QStringLiteral("subtask-row-a/loading")));
    section.loadFinished(QStringLiteral("a"), true);
    EXPECT_TRUE(section.keys().contains(QStringLiteral("subtask-row-a/add")));
    section.setRowExpanded(QStringLiteral("subtask-row-a"), false);
    section.setRowExpanded(QStringLiteral("subtask-row-a"), true);
    EXPECT_EQ(loads.size(), 1) << "a loaded row does not load again";

    section.openRow(QStringLiteral("subtask-row-a"));
    EXPECT_EQ(opens, QStringList{QStringLiteral("a")});
}

} // namespace
} // namespace tolvik
