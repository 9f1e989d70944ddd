#include "screens/history/task_history_panel.h"

#include "dev_backend.h"
#include "tasks/entity_draft_routes.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/editor/task_editor.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "tasks/task_routes.h"
#include "widgets/history/doc_history_list.h"
#include "widgets/tasks/editor/task_editor_header.h"
#include "widgets/tasks/editor/task_version_preview.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's task "t1" with two saved versions in the stand-in.
class TaskHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        const Json row = devbackend::standInPutTask(process.backend()->store(),
                                                    Json{{"id", "t1"},
                                                         {"title", "Plan v2"},
                                                         {"quest_document", "Now"},
                                                         {"created_by", ada.account().userId.toStdString()},
                                                         {"status", "todo"}});
        window.state().read(taskProvider).put({taskFromApiRow(row, process.clock().now())});
        version(1, "Plan", "First body");
        version(2, "Plan v2", "Now");
        process.backend()->clearRequestLog();
    }

    void version(qint64 number, const char* title, const char* body)
    {
        devbackend::standInRecordEntityVersion(
            process.backend()->store(), QStringLiteral("TASK_t1"),
            Json{{"id", "v" + std::to_string(number)},
                 {"type", "version"},
                 {"version_number", number},
                 {"snapshot", {{"title", title}, {"quest_document", body}}},
                 {"timestamp", "2025-03-04T10:00:00Z"}});
    }


    TaskHistoryPanelConfig panelConfig()
    {
        TaskHistoryPanelConfig config;
        config.entityKey = QStringLiteral("TASK_t1");
        config.onRestored = [this] { ++restoredCalls; };
        config.confirm = [this](QWidget*, QString title, QString message) -> QCoro::Task<bool> {
            asked.append(title + QLatin1Char('|') + message);
            co_return answer;
        };
        return config;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QStringList asked;
    bool answer = true;
    int restoredCalls = 0;
};

TEST_F(TaskHistoryTest, ThePanelListsTheVersionsAndARestoreAsksThenRestoresAndReloads)
{
    TaskHistoryPanel panel(window.state(), panelConfig());
    DocHistoryList* list = panel.history()->list();
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 2; }));

    // Cancelled: nothing is sent.
    answer = false;
    panel.history()->restore(list->inputs().entries[1]);
    test::drainEvents();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Restore version?|Restore to version 1 from "))) << asked[0].toStdString();
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/entities/TASK_t1/restore-version")).isEmpty());

    answer = true;
    panel.history()->restore(list->inputs().entries[1]);
    ASSERT_TRUE(test::pumpUntil([&] { return restoredCalls == 1 && list->rows().size() == 3; }));
    EXPECT_EQ(devbackend::standInTaskRow(process.backend()->store(), QStringLiteral("t1"))->value("title", std::string()),
              "Plan");
    EXPECT_EQ(historyRowIcon(list->inputs().entries[0]), HistoryRowIcon::restore) << "the restore is the newest entry";
}

TEST_F(TaskHistoryTest, AFailedLoadOffersRetryAndAFailedRestoreChangesNothing)
{
    const QString path = QStringLiteral("/api/v1/entities/TASK_t1/history");
    process.backend()->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    TaskHistoryPanel panel(window.state(), panelConfig());
    DocHistoryList* list = panel.history()->list();
    ASSERT_TRUE(test::pumpUntil([&] { return list->stateText() == QStringLiteral("Couldn't load the history"); }));

    process.backend()->clearOverrides();
    Q_EMIT list->retryRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 2; }));

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/entities/TASK_t1/restore-version"),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    panel.history()->restore(list->inputs().entries[1]);
    ASSERT_TRUE(test::pumpUntil([&] {
        return asked.size() == 1 && !process.backend()->requestsTo(QStringLiteral("/api/v1/entities/TASK_t1/restore-version")).isEmpty()
            && !list->inputs().restoringId;
    }));
    test::drainEvents();
    EXPECT_EQ(restoredCalls, 0);
    EXPECT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->restoreControl(0), HistoryRestoreControl::offered);
}

TEST_F(TaskHistoryTest, TheTaskPageDocksTheHistoryWhenWideAndAVersionReplacesTheEditorUntilExit)
{
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.resize(1400, 800);
    page.show();
    page.setHistoryOpen(true);
    ASSERT_NE(page.historyPanel(), nullptr);
    EXPECT_TRUE(page.historyDocked());
    EXPECT_TRUE(page.historyPanel()->docked());
    EXPECT_TRUE(page.scrollArea()->isVisible()) << "docked, the editor stays";

    DocHistoryList* list = page.historyPanel()->history()->list();
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 2; }));
    Q_EMIT list->previewRequested(list->inputs().entries[1]);
    ASSERT_NE(page.versionPreview(), nullptr);
    EXPECT_EQ(page.versionPreview()->objectName(), QStringLiteral("task-preview-v1"));
    EXPECT_TRUE(page.versionPreview()->shownTexts().contains(QStringLiteral("First body")));
    EXPECT_EQ(page.versionPreviewBar()->text(), QStringLiteral("Viewing version 1"));
    EXPECT_FALSE(page.scrollArea()->isVisible());
    EXPECT_EQ(page.header()->shownTitle(), QStringLiteral("Plan"));

    // Another version gets a view of its own.
    Q_EMIT list->previewRequested(list->inputs().entries[0]);
    EXPECT_EQ(page.versionPreview()->objectName(), QStringLiteral("task-preview-v2"));

    page.versionPreviewBar()->exitButton()->activate();
    EXPECT_FALSE(page.previewEntry().has_value());
    EXPECT_TRUE(page.scrollArea()->isVisible());
    EXPECT_TRUE(page.historyOpen()) << "leaving the version keeps the history open";
}

TEST_F(TaskHistoryTest, NarrowThePanelTakesThePageAndClosingItReturnsWithoutAPreview)
{
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.resize(700, 800);
    page.show();
    page.setHistoryOpen(true);
    ASSERT_NE(page.historyPanel(), nullptr);
    EXPECT_FALSE(page.historyDocked());
    EXPECT_FALSE(page.historyPanel()->docked());
    EXPECT_FALSE(page.scrollArea()->isVisible());
    DocHistoryList* list = page.historyPanel()->history()->list();
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 2; }));
    Q_EMIT list->previewRequested(list->inputs().entries[1]);
    EXPECT_TRUE(page.historyPanel()->isVisible()) << "only the panel shows";

    page.historyPanel()->closeButton()->activate();
    test::drainEvents();
    EXPECT_FALSE(page.historyOpen());
    EXPECT_FALSE(page.previewEntry().has_value());
    EXPECT_EQ(page.historyPanel(), nullptr);
    EXPECT_TRUE(page.scrollArea()->isVisible());

    // Widening docks an open panel beside the page.
    page.setHistoryOpen(true);
    page.resize(1400, 800);
    test::drainEvents();
    EXPECT_TRUE(page.historyPanel()->docked());
    EXPECT_TRUE(page.scrollArea()->isVisible());
}

TEST_F(TaskHistoryTest, ARestoreFromThePageBringsTheVersionsTextIntoTheEditorAndLeavesThePreview)
{
    TaskEditorConfig config{.taskId = QStringLiteral("t1")};
    config.confirmRestore = [](QWidget*, QString, QString) -> QCoro::Task<bool> { co_return true; };
    TaskEditor page(window.state(), config);
    page.resize(1400, 800);
    page.show();
    page.setHistoryOpen(true);
    DocHistoryList* list = page.historyPanel()->history()->list();
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 2; }));
    Q_EMIT list->previewRequested(list->inputs().entries[0]);
    ASSERT_TRUE(page.previewEntry().has_value());

    Q_EMIT list->restoreRequested(list->inputs().entries[1]);
    ASSERT_TRUE(test::pumpUntil([&] { return page.editedTitle() == QStringLiteral("Plan"); }));
    EXPECT_EQ(page.editedBody(), QStringLiteral("First body"));
    EXPECT_FALSE(page.previewEntry().has_value());
    EXPECT_TRUE(page.historyOpen());
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 3; }));
    // The restored text is not written back as an edit of its own.
    process.clock().advanceMs(2500);
    test::drainEvents(20);
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t1"), "PUT").isEmpty());
}

TEST_F(TaskHistoryTest, AnotherTaskClosesTheHistoryAndItsPreview)
{
    const Json other = devbackend::standInPutTask(process.backend()->store(),
                                                  Json{{"id", "t2"}, {"title", "Other"},
                                                       {"created_by", ada.account().userId.toStdString()}});
    window.state().read(taskProvider).put({taskFromApiRow(other, process.clock().now())});
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.resize(1400, 800);
    page.show();
    page.setHistoryOpen(true);
    DocHistoryList* list = page.historyPanel()->history()->list();
    ASSERT_TRUE(test::pumpUntil([&] { return list->rows().size() == 2; }));
    Q_EMIT list->previewRequested(list->inputs().entries[0]);
    page.setTaskId(QStringLiteral("t2"));
    test::drainEvents();
    EXPECT_FALSE(page.historyOpen());
    EXPECT_FALSE(page.previewEntry().has_value());
    EXPECT_EQ(page.historyPanel(), nullptr);
    EXPECT_TRUE(page.scrollArea()->isVisible());
}

} // namespace
} // namespace tolvik
