#include "screens/linked_work/goal_linked_page.h"

#include "dev_backend.h"
#include "tasks/goal_routes.h"
#include "providers/goals/goals_notifier.h"
#include "providers/linked_work/linked_column_controller.h"
#include "providers/state/state_container.h"
#include "screens/goals/goal_page.h"
#include "screens/linked_work/page_linked_work.h"
#include "screens/work/linked_column_page.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/feature_layout/section_page_header.h"
#include "widgets/panels/panel_route.h"
#include "widgets/work/linked_pane.h"

#include <QTest>
#include <gtest/gtest.h>

namespace tolvik {
namespace {

class GoalLinkedPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        me = ada.account().userId;
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        Json row{{"id", "g-rev"}, {"title", "Grow revenue"}, {"status", "todo"}, {"visibility", "team"},
                 {"team_id", acme.toStdString()}, {"created_by", me.toStdString()}, {"planning_role", "goal"},
                 {"horizon", "quarter"}, {"start_date", "2026-01-01"}, {"due_date", "2026-03-31"}};
        devbackend::standInPutTask(process.backend()->store(), std::move(row));
    }

    GoalLinkedPage* makePage(int width)
    {
        snacks.window.resize(width, 800);
        auto* page = new GoalLinkedPage(window.state(), QStringLiteral("g-rev"), &snacks.window);
        page->setGeometry(0, 0, width, 800);
        page->show();
        return page;
    }

    static void press(QWidget* toggle)
    {
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() / 2, toggle->height() / 2));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    test::SnackWindow snacks{1400, 800};
    QString me;
    QString acme;
};

TEST_F(GoalLinkedPageTest, ARoomyGoalPageShowsItsLinkedWorkBesideItAndTheToggleHidesIt)
{
    GoalLinkedPage* page = makePage(1400);
    ASSERT_TRUE(test::pumpUntil([&] { return page->goalPage()->tabs() != nullptr; }));
    LinkedColumnPage* frame = page->columnPage();
    EXPECT_EQ(frame->controller()->subjectKey(), QStringLiteral("goal:g-rev"));
    EXPECT_TRUE(frame->columnLayout().inlineColumn);
    ASSERT_NE(frame->column(), nullptr);
    bool listed = false;
    for (QWidget* widget : frame->column()->findChildren<QWidget*>(QStringLiteral("page-linked-work")))
        listed = listed || dynamic_cast<PageLinkedWork*>(widget) != nullptr;
    EXPECT_TRUE(listed) << "the goal's linked work fills the column";
    EXPECT_EQ(frame->header(), page->goalPage()->header()) << "the goal's own header runs along the top";
    EXPECT_EQ(frame->header()->y(), 0);

    ASSERT_TRUE(test::pumpUntil([&] { return page->toggle() != nullptr; }));
    EXPECT_TRUE(page->toggle()->isOpen());
    press(page->toggle());
    EXPECT_FALSE(frame->columnLayout().open);
    ASSERT_NE(page->toggle(), nullptr) << "the control stays, now closed";
    EXPECT_FALSE(page->toggle()->isOpen());
    press(page->toggle());
    EXPECT_TRUE(frame->columnLayout().open);
}

TEST_F(GoalLinkedPageTest, OnANarrowWindowTheToggleOpensTheSheet)
{
    GoalLinkedPage* page = makePage(600);
    ASSERT_TRUE(test::pumpUntil([&] { return page->goalPage()->tabs() != nullptr; }));
    EXPECT_FALSE(page->columnPage()->columnLayout().inlineColumn);
    EXPECT_TRUE(page->columnPage()->columnLayout().available);
    ASSERT_TRUE(test::pumpUntil([&] { return page->toggle() != nullptr; })) << "offered on narrow windows";
    press(page->toggle());
    ASSERT_NE(page->columnPage()->sheet(), nullptr);
    page->columnPage()->sheet()->dismiss();
    ASSERT_TRUE(test::pumpUntil([&] { return page->columnPage()->sheet() == nullptr; }));
    EXPECT_EQ(page->controller()->visible(), false);
    EXPECT_FALSE(page->controller()->item().has_value());
}

TEST_F(GoalLinkedPageTest, TheGoalsAccessShowsInTheColumnOnceTheGoalIsRead)
{
    GoalLinkedPage* page = makePage(1400);
    ASSERT_TRUE(test::pumpUntil([&] { return page->goalPage()->tabs() != nullptr; }));
    const LinkedColumnState column = page->columnPage()->columnState();
    ASSERT_TRUE(column.onShowAccess) << "the goal's access target reached the frame";
    column.onShowAccess();
    ASSERT_NE(page->columnPage()->accessView(), nullptr);
    EXPECT_EQ(page->columnPage()->accessView()->objectName(), QStringLiteral("linked-column-access"));
}

TEST_F(GoalLinkedPageTest, ASavedVersionInThePagesPlaceOffersNoLinkedWork)
{
    GoalLinkedPage* page = makePage(1400);
    ASSERT_TRUE(test::pumpUntil([&] { return page->goalPage()->tabs() != nullptr; }));
    ASSERT_TRUE(page->columnPage()->columnLayout().available);
    page->goalPage()->toggleHistory();
    page->goalPage()->setPreviewEntry(HistoryEntry{});
    ASSERT_TRUE(test::pumpUntil([&] { return !page->columnPage()->columnLayout().available; }));
    EXPECT_EQ(page->columnPage()->column(), nullptr);
    page->goalPage()->setPreviewEntry(std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return page->columnPage()->columnLayout().available; }));
}

} // namespace
} // namespace tolvik
