#include "screens/tasks/task_detail_page.h"

#include "dev_backend.h"
#include "models/tasks/task_api_row.h"
#include "models/tasks/task_colors.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "task_routes.h"
#include "utils/json/json.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

class TaskDetailPageTest : public ::testing::Test
{
protected:
    void SetUp() override { window.signIn(ada); }

    Json row(const char* id, const char* title)
    {
        return devbackend::standInPutTask(process.backend()->store(),
                                          Json{{"id", id},
                                               {"title", title},
                                               {"description", "<b>Cut</b> the build"},
                                               {"created_by", ada.account().userId.toStdString()},
                                               {"status", "in_progress"}});
    }
    TaskNotifier& store() { return window.state().read(taskProvider); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(TaskDetailPageTest, AHeldTaskShowsAtOnceAndItsTitleIsSavedWhenTheFieldIsLeft)
{
    store().put({taskFromApiRow(row("t1", "Ship it"), process.clock().now())});
    TaskDetailPage page(window.state(), QStringLiteral("t1"));
    page.show();
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Ship it"));
    EXPECT_EQ(page.statusText(), statusConfigOf(TaskStatus::inProgress).label);
    EXPECT_EQ(page.descriptionText(), QStringLiteral("<b>Cut</b> the build"));
    EXPECT_TRUE(page.noteText().isEmpty());

    // Another title from the store shows while nothing is typed, and waits while something is.
    // (The stand-in holds each title too, so that a list read of the store's own agrees.)
    store().put({taskFromApiRow(row("t1", "Ship it now"), process.clock().now())});
    test::drainEvents();
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("Ship it now"));
    page.titleField()->input()->setText(QStringLiteral("  Ship it today "));
    store().put({taskFromApiRow(row("t1", "From elsewhere"), process.clock().now())});
    test::drainEvents();
    EXPECT_EQ(page.titleField()->text(), QStringLiteral("  Ship it today "));
    Q_EMIT page.titleField()->input()->editingComplete();
    ASSERT_TRUE(test::pumpUntil([this] {
        return !process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t1"), "PUT").isEmpty();
    }));
    const Json sent = Json::parse(
        process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t1"), "PUT").constLast().body.toStdString());
    EXPECT_EQ(sent.value("title", ""), "Ship it today") << "trimmed";
}

TEST_F(TaskDetailPageTest, ATaskTheStoreDoesNotHoldIsReadFromTheServer)
{
    row("t2", "Write docs");
    TaskDetailPage page(window.state(), QStringLiteral("t2"));
    page.show();
    EXPECT_EQ(page.noteText(), QStringLiteral("Loading task…"));
    EXPECT_FALSE(page.titleField()->isEnabledForEditing());
    ASSERT_TRUE(test::pumpUntil([&page] { return page.titleField()->text() == QStringLiteral("Write docs"); }));
    EXPECT_TRUE(page.noteText().isEmpty());
    EXPECT_TRUE(page.titleField()->isEnabledForEditing());
}

} // namespace
} // namespace tolvik
