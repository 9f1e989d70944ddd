#include "screens/task_editor/task_duplicates_section.h"

#include "dev_backend.h"
#include "models/tasks/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "task_routes.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/pressable.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

namespace tolvik {
namespace {

TEST(TaskDuplicatesSection, ListsRepeatedTitlesAndOpensTheFirstOfThem)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    window.signIn(ada);
    TaskNotifier& store = window.state().read(taskProvider);
    // The tasks reach the store by its own reads of the stand-in, so no earlier read lands after them.
    const auto seed = [&](const char* id, const char* title) {
        Json row{{"id", id}, {"title", title}, {"created_by", ada.account().userId.toStdString()}, {"status", "todo"}};
        devbackend::standInPutTask(process.backend()->store(), row);
    };
    seed("a", "Ship it");
    seed("b", "Docs");
    ASSERT_TRUE(test::waitForTask(store.loadTasks(true)));

    QWidget list;
    auto& section = *new TaskDuplicatesSection(window.state(), &list);
    list.show();
    test::drainEvents();
    EXPECT_TRUE(section.groups().isEmpty());
    EXPECT_FALSE(section.isVisible()) << "no room taken while there are none";

    seed("c", " ship IT");
    seed("d", "<i>x</i>");
    seed("e", "<i>x</i>");
    ASSERT_TRUE(test::waitForTask(store.loadTasks(true)));
    test::drainEvents();
    ASSERT_EQ(section.groups().size(), 2);
    EXPECT_TRUE(section.isVisible());
    const QList<Pressable*> rows = section.findChildren<Pressable*>(QStringLiteral("taskDuplicatesSection.row"));
    ASSERT_EQ(rows.size(), 2);
    auto* first = static_cast<QLabel*>(rows[0]->content());
    EXPECT_EQ(first->text(), QString::fromUtf8("2 tasks titled \u201CShip it\u201D"));
    EXPECT_EQ(static_cast<QLabel*>(rows[1]->content())->textFormat(), Qt::PlainText);

    QSignalSpy opened(&section, &TaskDuplicatesSection::openTaskRequested);
    rows[1]->activate();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("d"));

    store.remove(QStringLiteral("c"));
    store.remove(QStringLiteral("e"));
    test::drainEvents();
    EXPECT_FALSE(section.isVisible());
}

} // namespace
} // namespace tolvik
