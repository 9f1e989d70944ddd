#include "screens/stages/stage_board_view.h"

#include "dev_backend.h"
#include "models/tasks/task_api_row.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "providers/tasks/task_view_providers.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

Task stageBoardTestTask(const char* id, QStringList parents = {})
{
    TaskData data;
    data.id = QString::fromLatin1(id);
    data.title = data.id;
    data.parentLinkIds = std::move(parents);
    return Task(std::move(data));
}

StageGroup stageBoardTestGroup(const char* key)
{
    StageGroup group;
    group.key = QString::fromLatin1(key);
    group.name = QStringLiteral("Release");
    group.appliesTo = {QStringLiteral("task")};
    group.stages = {{QStringLiteral("plan"), QStringLiteral("Plan")}, {QStringLiteral("ship"), QStringLiteral("Ship")}};
    return group;
}

QStringList stageBoardIds(const StageBoardColumn& column)
{
    QStringList ids;
    for (const Task& task : column.tasks)
        ids << task->id;
    return ids;
}

TEST(StageBoardColumns, PlacesEachTaskUnderItsStageOfThatPipeline)
{
    const StageGroup release = stageBoardTestGroup("release");
    const StageGroup other = stageBoardTestGroup("other");
    const QList<Task> tasks{stageBoardTestTask("a"), stageBoardTestTask("b", {QStringLiteral("p")}),
                            stageBoardTestTask("c"), stageBoardTestTask("d", {QStringLiteral("p")}),
                            stageBoardTestTask("e"), stageBoardTestTask("f")};
    QHash<QString, QList<SubjectStage>> places;
    places.insert("a", {SubjectStage{other, "ship"}, SubjectStage{release, "plan"}});
    places.insert("b", {SubjectStage{release, "ship"}});
    places.insert("c", {SubjectStage{other, "plan"}});        // another pipeline only
    places.insert("d", {SubjectStage{release, "plan"}});
    places.insert("e", {SubjectStage{release, "gone"}});      // a stage the pipeline no longer has
    // "f" has no known place.

    const QList<StageBoardColumn> all = stageBoardColumns(release, tasks, places, std::nullopt);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].stage.name, QStringLiteral("Plan"));
    EXPECT_EQ(stageBoardIds(all[0]), (QStringList{"a", "d"}));
    EXPECT_EQ(stageBoardIds(all[1]), (QStringList{"b"}));

    const QList<StageBoardColumn> under = stageBoardColumns(release, tasks, places, QStringLiteral("p"));
    EXPECT_EQ(stageBoardIds(under[0]), (QStringList{"d"}));
    EXPECT_EQ(stageBoardIds(under[1]), (QStringList{"b"}));
}

class StageBoardViewTest : public ::testing::Test
{
protected:
    void SetUp() override { window.signIn(ada); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(StageBoardViewTest, ShowingTheBoardRemembersItsKey)
{
    SyncedPreferencesNotifier& synced = window.state().read(syncedPreferencesProvider);
    StageBoardView board(window.state(), QStringLiteral("release"), std::nullopt);
    EXPECT_EQ(board.titleText(), QStringLiteral("release")) << "the key until the pipeline is known";
    EXPECT_NE(synced.read(taskBoardPipelinePreference()), QStringLiteral("release")) << "not before it shows";
    board.resize(900, 600);
    board.show();
    test::drainEvents();
    EXPECT_EQ(synced.read(taskBoardPipelinePreference()), QStringLiteral("release"));
    auto* note = board.findChild<QLabel*>(QStringLiteral("stageBoardView.note"));
    ASSERT_TRUE(note);
    ASSERT_TRUE(test::pumpUntil([note] { return note->text() == QStringLiteral("No board with this key"); }))
        << note->text().toStdString();
    EXPECT_TRUE(board.columns().isEmpty());
}

} // namespace
} // namespace tolvik
