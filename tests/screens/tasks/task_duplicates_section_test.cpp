#include "widgets/tasks/list/task_duplicates_section.h"

#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/task_duplicates_binding.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

struct DuplicatesFixture
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QWidget list;
    TaskDuplicatesSection* section = nullptr;

    DuplicatesFixture() { window.signIn(ada); }
    TaskNotifier& store() { return window.state().read(taskProvider); }
    void seed(const char* id, const char* title, const char* createdAt, const char* priority = "none")
    {
        Json row{{"id", id},         {"title", title},       {"created_by", ada.account().userId.toStdString()},
                 {"status", "todo"}, {"priority", priority}, {"created_at", createdAt}};
        devbackend::standInPutTask(process.backend()->store(), row);
    }
    void open()
    {
        ASSERT_TRUE(test::waitForTask(store().list().loadTasks(true)));
        section = makeBoundDuplicatesSection(window.state(), &list);
        list.resize(600, 400);
        list.show();
        test::drainEvents();
    }
    bool inStore(const char* id) { return store().state().taskById(QString::fromLatin1(id)).has_value(); }
};

const QString kReport = QStringLiteral("write report");

TEST(TaskDuplicatesSection, CollapsedCardCountsGroupsAndExtraCopies)
{
    DuplicatesFixture f;
    f.seed("a", "Docs", "2025-01-01T00:00:00Z");
    f.open();
    EXPECT_FALSE(f.section->isVisible()) << "no groups: nothing shown";

    f.seed("r1", "Write report", "2025-01-02T00:00:00Z");
    f.seed("r2", " write report ", "2025-01-03T00:00:00Z");
    f.seed("r3", "WRITE REPORT", "2025-01-04T00:00:00Z");
    ASSERT_TRUE(test::waitForTask(f.store().list().loadTasks(true)));
    test::drainEvents();
    ASSERT_TRUE(f.section->isVisible());
    EXPECT_FALSE(f.section->isExpanded());
    EXPECT_EQ(f.section->headerText(), QString::fromUtf8("Duplicates \u00B7 1 group"));
    EXPECT_EQ(f.section->extraText(), QStringLiteral("2 extra copies"));
    EXPECT_TRUE(f.section->choices(kReport).isEmpty()) << "collapsed: no group drawn";

    f.seed("d2", "docs", "2025-01-05T00:00:00Z");
    ASSERT_TRUE(test::waitForTask(f.store().list().loadTasks(true)));
    test::drainEvents();
    EXPECT_EQ(f.section->headerText(), QString::fromUtf8("Duplicates \u00B7 2 groups"));
    EXPECT_EQ(f.section->extraText(), QStringLiteral("3 extra copies"));

    auto* header = f.section->findChild<Pressable*>(QStringLiteral("taskDuplicatesHeader"));
    ASSERT_NE(header, nullptr);
    header->activate();
    EXPECT_TRUE(f.section->isExpanded());
    EXPECT_EQ(f.section->deleteLabel(kReport), QStringLiteral("Delete 2"));
    const QList<TaskDuplicateKeepChoice*> rows = f.section->choices(kReport);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->word(), QStringLiteral("Keep")) << "the oldest of equally bare copies";
    EXPECT_EQ(rows[1]->word(), QStringLiteral("Delete"));
    EXPECT_EQ(rows[0]->meta(), QStringLiteral("Jan 2, 2025"));
}

TEST(TaskDuplicatesSection, DeletesEveryCopyButTheChosenOneAtOnce)
{
    DuplicatesFixture f;
    f.seed("r1", "Write report", "2025-01-02T12:00:00Z");
    f.seed("r2", "write report", "2025-01-03T12:00:00Z");
    f.seed("r3", "Write Report", "2025-01-04T12:00:00Z");
    f.open();
    f.section->setExpanded(true);
    // Keep the newest instead of the suggestion.
    f.section->choices(kReport)[2]->activate();
    ASSERT_EQ(f.section->choices(kReport)[2]->word(), QStringLiteral("Keep"));
    EXPECT_EQ(f.section->choices(kReport)[0]->word(), QStringLiteral("Delete"));

    f.process.backend()->holdAnswers("DELETE", QStringLiteral("/api/v1/tasks/"));
    QSignalSpy asked(f.section, &TaskDuplicatesSection::cleanRequested);
    f.section->clean(kReport);
    f.section->clean(kReport); // pressed again while deleting: nothing more
    ASSERT_TRUE(test::pumpUntil([&] { return f.process.backend()->heldCount() == 2; }));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(f.section->isDeleting(kReport));
    EXPECT_FALSE(f.inStore("r1"));
    EXPECT_FALSE(f.inStore("r2"));
    EXPECT_TRUE(f.inStore("r3"));
    EXPECT_FALSE(f.section->isVisible()) << "one copy left: no group";

    f.process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return !f.section->isDeleting(kReport); }));
    EXPECT_FALSE(f.inStore("r1"));
    EXPECT_TRUE(f.inStore("r3"));
}

TEST(TaskDuplicatesSection, RefusedDeleteBringsTheCopyBackAndFreesTheButton)
{
    DuplicatesFixture f;
    f.seed("r1", "Write report", "2025-01-02T12:00:00Z");
    f.seed("r2", "Write report", "2025-01-03T12:00:00Z");
    f.open();
    f.section->setExpanded(true);
    f.process.backend()->overrideRoute("DELETE", QStringLiteral("/api/v1/tasks/r2"),
                                       devbackend::ScriptedAnswer::json(500, Json{{"error", "no"}}));
    f.section->clean(kReport);
    ASSERT_TRUE(test::pumpUntil([&] { return !f.section->isDeleting(kReport) && f.inStore("r2"); }));
    test::drainEvents();
    ASSERT_EQ(f.section->groups().size(), 1);
    EXPECT_EQ(f.section->deleteLabel(kReport), QStringLiteral("Delete 1"));
}

TEST(TaskDuplicatesSection, AChosenCopyThatLeavesTheGroupGivesWayToTheSuggestion)
{
    DuplicatesFixture f;
    f.seed("r1", "Write report", "2025-01-02T12:00:00Z");
    f.seed("r2", "Write report", "2025-01-03T12:00:00Z");
    f.seed("r3", "Write report", "2025-01-04T12:00:00Z");
    f.open();
    f.section->setExpanded(true);
    f.section->chooseKeep(kReport, QStringLiteral("r3"));
    ASSERT_EQ(f.section->keptId(f.section->groups()[0]), QStringLiteral("r3"));

    f.store().remove(QStringLiteral("r3"));
    test::drainEvents();
    ASSERT_EQ(f.section->groups().size(), 1);
    EXPECT_EQ(f.section->keptId(f.section->groups()[0]), QStringLiteral("r1"));
    EXPECT_EQ(f.section->choices(kReport)[0]->word(), QStringLiteral("Keep"));
}

} // namespace
} // namespace tolvik
