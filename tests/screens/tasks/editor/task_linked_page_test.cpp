#include "screens/tasks/editor/task_linked_page.h"

#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/linked_work/beside_chat.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/linked_work/linked_column_views_install.h"
#include "screens/work/hosted_primary.h"
#include "screens/work/linked_column_item_view.h"
#include "screens/work/linked_column_page.h"
#include "screens/work/linked_column_views.h"
#include "models/sharing/access_level.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/tasks/sections/task_terminals_section.h"
#include "screens/tasks/editor/task_editor_views.h"
#include "widgets/tasks/editor/task_editor_header.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_subtasks_section.h"
#include "widgets/work/linked_pane.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "screens/work/linked_column_item_view.h"

#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace tolvik {
namespace {

class TaskLinkedPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        installLinkedColumnViews(window.state());
        installTaskEditorViews(window.state());
        hold("t1", "Ship the release");
        hold("t2", "Write the notes");
    }

    void hold(const char* id, const char* title, Json extra = Json::object())
    {
        Json fields{{"id", id},
                    {"title", title},
                    {"description", ""},
                    {"created_by", ada.account().userId.toStdString()},
                    {"status", "in_progress"}};
        fields.update(extra);
        const Json row = devbackend::standInPutTask(process.backend()->store(), fields);
        window.state().read(taskProvider).put({taskFromApiRow(row, process.clock().now())});
    }

    template <typename Page>
    Page* place(Page* page, int width)
    {
        snacks.window.resize(width, 800);
        page->setParent(&snacks.window);
        page->setGeometry(0, 0, width, 800);
        page->show();
        test::drainEvents(5);
        return page;
    }

    TaskLinkedPage* makePage(int width, const char* taskId = "t1")
    {
        TaskEditorConfig config;
        config.taskId = QString::fromLatin1(taskId);
        config.go = [this](const QString& location) { went.append(location); };
        return place(new TaskLinkedPage(window.state(), std::move(config)), width);
    }

    // Where the linked sections stand now: in the column's list or under the body (sections
    // being taken down are hidden first).
    static bool shownIn(QWidget* place)
    {
        if (!place)
            return false;
        for (QWidget* sections : place->findChildren<QWidget*>(QStringLiteral("task-linked-sections")))
            if (!sections->isHidden())
                return true;
        return false;
    }
    static bool inColumn(TaskLinkedPage* page) { return shownIn(page->columnPage()->column()); }
    static bool inBody(TaskLinkedPage* page) { return shownIn(page->editor()->scrollArea()->widget()); }

    static void press(QWidget* toggle)
    {
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks{1400, 800};
    QStringList went;
};

TEST_F(TaskLinkedPageTest, ARoomyTaskPageDocksItsSectionsInTheColumnAndTheToggleBringsThemBack)
{
    TaskLinkedPage* page = makePage(1400);
    LinkedColumnPage* frame = page->columnPage();
    EXPECT_EQ(page->controller()->subjectKey(), QStringLiteral("task:t1"));
    ASSERT_TRUE(frame->columnLayout().inlineColumn);
    EXPECT_EQ(frame->column()->accessibleName(), QStringLiteral("Linked to this task"));
    ASSERT_TRUE(inColumn(page));
    EXPECT_FALSE(inBody(page));
    QWidget* sections = frame->column()->findChild<QWidget*>(QStringLiteral("task-linked-sections"));
    EXPECT_TRUE(TaskNarrowColumn::of(sections)) << "the docked sections take the narrow padding";
    EXPECT_EQ(frame->header()->y(), 0);
    EXPECT_TRUE(frame->header()->isAncestorOf(page->editor()->header())) << "the task's header runs along the top";
    EXPECT_EQ(frame->header()->width(), 1400) << "with only the list in the column the header spans the page";

    ASSERT_NE(page->toggle(), nullptr);
    EXPECT_TRUE(page->toggle()->isOpen());
    EXPECT_TRUE(page->editor()->header()->isAncestorOf(page->toggle()));
    press(page->toggle());
    test::drainEvents(5);
    EXPECT_FALSE(frame->columnLayout().open);
    EXPECT_FALSE(page->editor()->linkedDocked());
    EXPECT_TRUE(inBody(page)) << "a closed column gives the sections back to the body";
    ASSERT_NE(page->toggle(), nullptr) << "the control stays, now closed";
    EXPECT_FALSE(page->toggle()->isOpen());

    press(page->toggle());
    test::drainEvents(5);
    EXPECT_TRUE(frame->columnLayout().open);
    EXPECT_TRUE(inColumn(page));
    EXPECT_FALSE(inBody(page));
}

TEST_F(TaskLinkedPageTest, WithoutRoomForTheColumnTheSectionsStayInTheBodyAndNoToggleShows)
{
    // 1019 is one short of the stored side width (420) plus 600; 700 is below desktop width.
    for (const int width : {1019, 700}) {
        SCOPED_TRACE(width);
        TaskLinkedPage* page = makePage(width);
        EXPECT_FALSE(page->columnPage()->columnLayout().available);
        EXPECT_EQ(page->toggle(), nullptr);
        EXPECT_FALSE(page->editor()->linkedDocked());
        EXPECT_TRUE(inBody(page));
        delete page;
    }
}

TEST_F(TaskLinkedPageTest, DockedSectionsOpenSubtasksAndTerminalsInTheColumnInsteadOfNavigating)
{
    hold("t3", "Check the build", Json{{"parent_link_ids", Json::array({"t1"})}});
    TaskLinkedPage* page = makePage(1400);
    ASSERT_TRUE(page->editor()->linkedDocked());
    TaskSubtasksSection* subtasks = page->columnPage()->column()->findChild<TaskSubtasksSection*>();
    ASSERT_NE(subtasks, nullptr);
    Q_EMIT subtasks->openRequested(*window.state().read(taskProvider).state().taskById(QStringLiteral("t3")));
    test::drainEvents(5);
    ASSERT_TRUE(page->controller()->item().has_value());
    EXPECT_TRUE(page->controller()->item()->sameAs(LinkedColumnItem::task(QStringLiteral("t3"))));
    EXPECT_TRUE(went.isEmpty()) << "nothing navigated";
    ASSERT_NE(page->columnPage()->itemView(), nullptr);
    EXPECT_EQ(page->columnPage()->header()->width(), 1400 - page->columnPage()->column()->width())
        << "with an item the header ends where the column begins";

    page->controller()->back();
    test::drainEvents(5);
    TaskTerminalsSection* terminals = page->columnPage()->column()->findChild<TaskTerminalsSection*>();
    ASSERT_NE(terminals, nullptr);
    Q_EMIT terminals->openRequested(QStringLiteral("ex-9"));
    ASSERT_TRUE(page->controller()->item().has_value());
    EXPECT_TRUE(page->controller()->item()->sameAs(LinkedColumnItem::terminal(QStringLiteral("t1"), QStringLiteral("ex-9"))));
    // The session shows under the column's editor bar: the item's back, and "Terminal" while no
    // run of the task names it.
    test::drainEvents(5);
    ASSERT_NE(page->columnPage()->itemView(), nullptr);
    QWidget* terminal = page->columnPage()->itemView()->findChild<QWidget*>(QStringLiteral("linked-column-terminal-ex-9"));
    ASSERT_NE(terminal, nullptr);
    EntityEditorBar* bar = nullptr;
    for (QWidget* child : terminal->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<EntityEditorBar*>(child))
            bar = found;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->config().title, QStringLiteral("Terminal"));
    EXPECT_NE(bar->backButton(), nullptr) << "the column's back leads the bar";
}

TEST_F(TaskLinkedPageTest, UndockedSectionsOpenASubtaskByItsRoute)
{
    hold("t3", "Check the build", Json{{"parent_link_ids", Json::array({"t1"})}});
    TaskLinkedPage* page = makePage(900);
    TaskSubtasksSection* subtasks = page->editor()->scrollArea()->widget()->findChild<TaskSubtasksSection*>();
    ASSERT_NE(subtasks, nullptr);
    Q_EMIT subtasks->openRequested(*window.state().read(taskProvider).state().taskById(QStringLiteral("t3")));
    EXPECT_EQ(went, QStringList{QStringLiteral("/tasks/t3")});
    EXPECT_FALSE(page->controller()->item().has_value());
}

TEST_F(TaskLinkedPageTest, AnotherTaskStartsWithAnEmptyColumnAndAShownVersionTakesTheColumnAway)
{
    TaskLinkedPage* page = makePage(1400);
    page->controller()->open(LinkedColumnItem::task(QStringLiteral("t2")));
    test::drainEvents(5);
    page->setTaskId(QStringLiteral("t2"));
    test::drainEvents(5);
    EXPECT_EQ(page->controller()->subjectKey(), QStringLiteral("task:t2"));
    EXPECT_FALSE(page->controller()->item().has_value()) << "the old task's item is not brought along";
    EXPECT_TRUE(page->columnPage()->columnLayout().inlineColumn);
    ASSERT_TRUE(inColumn(page));

    page->editor()->setHistoryOpen(true);
    page->editor()->setPreviewEntry(HistoryEntry{});
    ASSERT_TRUE(test::pumpUntil([&] { return !page->columnPage()->columnLayout().available; }));
    EXPECT_FALSE(page->editor()->linkedDocked());
    EXPECT_EQ(page->toggle(), nullptr);
    page->editor()->setPreviewEntry(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return page->columnPage()->columnLayout().available; }));
    EXPECT_TRUE(page->editor()->linkedDocked());
}

TEST_F(TaskLinkedPageTest, OnlyATaskOnTheServerAndOutOfTheTrashOffersItsAccessInTheColumn)
{
    // The access panel itself needs a configured backend: a plain view stands in, told its task.
    QStringList shownFor;
    auto views = std::make_shared<LinkedColumnViews>(*window.state().read(linkedColumnViewsProvider).state());
    views->accessView = [&shownFor](StateContainer&, const AccessTarget& target, std::function<void()>,
                                    std::function<void()>) -> QWidget* {
        shownFor.append(target.resourceId);
        return new QWidget;
    };
    window.state().read(linkedColumnViewsProvider).setState(std::move(views));
    TaskLinkedPage* page = makePage(1400);
    LinkedColumnState column = page->columnPage()->columnState();
    ASSERT_TRUE(column.onShowAccess);
    column.onShowAccess();
    test::drainEvents(5);
    ASSERT_NE(page->columnPage()->accessView(), nullptr);
    EXPECT_EQ(shownFor, QStringList{QStringLiteral("t1")});

    hold("t1", "Ship the release", Json{{"deleted_at", "2026-12-01T10:00:00Z"}});
    test::drainEvents(5);
    EXPECT_FALSE(page->columnPage()->columnState().onShowAccess) << "a trashed task has no access to show";
    EXPECT_EQ(page->columnPage()->accessView(), nullptr);
}

TEST_F(TaskLinkedPageTest, AColumnItemIsPromotedInPlaceAndComesBackToTheColumnWhenLeft)
{
    TaskEditorConfig config;
    config.taskId = QStringLiteral("t1");
    HostedPrimary* host = place(makeHostedTaskPage(window.state(), std::move(config)), 1400);
    TaskLinkedPage* page = hostedTaskPage(host);
    ASSERT_NE(page, nullptr);
    page->controller()->open(LinkedColumnItem::task(QStringLiteral("t2")));
    test::drainEvents(5);
    LinkedColumnItemView* item = page->columnPage()->itemView();
    ASSERT_NE(item, nullptr);
    auto* itemPage = item->findChild<TaskEditor*>();
    ASSERT_NE(itemPage, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return itemPage->header() != nullptr; }));
    EXPECT_TRUE(itemPage->header()->inputs().plan.iconOnlyActions) << "inside an item the header takes icon forms";
    EXPECT_FALSE(itemPage->linkedDocked()) << "a page inside an item keeps its sections";

    item->openFull();
    test::drainEvents(5);
    ASSERT_EQ(host->depth(), 1);
    auto* promoted = dynamic_cast<TaskLinkedPage*>(host->hostedView());
    ASSERT_NE(promoted, nullptr);
    EXPECT_EQ(promoted->taskId(), QStringLiteral("t2"));
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(page->controller()->item().has_value()) << "the column went back to its list";

    host->leave();
    test::drainEvents(5);
    EXPECT_EQ(host->depth(), 0);
    EXPECT_TRUE(page->isVisible());
    ASSERT_TRUE(page->controller()->item().has_value()) << "the left page waits in the column it came from";
    EXPECT_TRUE(page->controller()->item()->sameAs(LinkedColumnItem::task(QStringLiteral("t2"))));
}

} // namespace
} // namespace tolvik
