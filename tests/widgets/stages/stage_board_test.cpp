#include "widgets/stages/stage_board.h"

#include "support/pump_until.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/board/task_card.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

Task stageBoardCard(const char* id)
{
    TaskData data;
    data.id = QString::fromLatin1(id);
    data.title = QStringLiteral("Task ") + data.id;
    return Task(std::move(data));
}

StageGroup stageBoardPipeline(int stages = 3)
{
    StageGroup group;
    group.key = QStringLiteral("delivery");
    group.name = QStringLiteral("Delivery");
    const char* keys[] = {"plan", "build", "ship", "done"};
    for (int i = 0; i < stages; ++i)
        group.stages.append({QString::fromLatin1(keys[i]), QString::fromLatin1(keys[i]).toUpper()});
    return group;
}

// a and b planned, c in build, nothing shipped.
StageBoardInputs stageBoardInputs()
{
    StageBoardInputs inputs;
    inputs.group = stageBoardPipeline();
    inputs.columns.insert("plan", {stageBoardCard("a"), stageBoardCard("b")});
    inputs.columns.insert("build", {stageBoardCard("c")});
    return inputs;
}

// Counts the key presses that reach a widget.
class StageBoardKeySeen final : public QObject
{
public:
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        seen += event->type() == QEvent::KeyPress ? 1 : 0;
        return false;
    }
};

// Sends the key to the card and says whether the card took it: a key it leaves goes on to the
// card's parent.
bool stageBoardKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeat = false)
{
    StageBoardKeySeen parent;
    target->parentWidget()->installEventFilter(&parent);
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    QApplication::sendEvent(target, &event);
    target->parentWidget()->removeEventFilter(&parent);
    return parent.seen == 0;
}

class StageBoardTest : public ::testing::Test
{
protected:
    StageBoardTest()
    {
        board.resize(1000, 700);
        board.setInputs(stageBoardInputs());
        board.show();
        test::drainEvents();
    }
    QWidget* card(const char* id) { return board.findChild<QWidget*>(QStringLiteral("stage-card-") + id); }

    StageBoard board;
    QSignalSpy moves{&board, &StageBoard::moveRequested};
};

TEST(StageBoardLayout, ColumnsShareTheWidthButNeverGoBelow280)
{
    struct Case
    {
        double available;
        int stages;
        double width;
    } const cases[] = {
        {1000, 3, (1000.0 - 32 - 24) / 3}, // about 314.7
        {700, 3, 280},
        {400, 1, 368},
        {1000, 0, 280},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(stage_board::columnWidth(c.available, c.stages), c.width, 0.01) << c.available << " " << c.stages;
}

TEST_F(StageBoardTest, AWideBoardSharesItsWidthAndANarrowOneScrolls)
{
    EXPECT_EQ(board.shownColumnWidth(), 314);
    EXPECT_EQ(board.scroller()->horizontalScrollBar()->maximum(), 0);
    board.resize(700, 700);
    test::drainEvents();
    EXPECT_EQ(board.shownColumnWidth(), 280);
    EXPECT_GT(board.scroller()->horizontalScrollBar()->maximum(), 0);

    // Every stage has its column, headed by its name and count; one without cards counts 0.
    const QList<TaskGroupHeader*> headers = board.findChildren<TaskGroupHeader*>();
    QStringList shown;
    for (const char* stage : {"plan", "build", "ship"})
        for (TaskGroupHeader* header : headers)
            if (header->parentWidget() == board.columnWidget(QString::fromLatin1(stage)))
                shown << QStringLiteral("%1 %2").arg(header->title()).arg(header->count());
    EXPECT_EQ(shown, (QStringList{"PLAN 2", "BUILD 1", "SHIP 0"}));
    EXPECT_EQ(board.columnWidget("ship")->accessibleName(), QStringLiteral("SHIP column"));
}

TEST_F(StageBoardTest, DropsOnlyLeaveTheirOwnColumnAndReportWhereTheCardWasFrom)
{
    EXPECT_FALSE(board.dragEnter("plan", "a")) << "its own column refuses it";
    EXPECT_FALSE(board.hoveredStage());
    EXPECT_FALSE(board.drop("plan", "a"));
    EXPECT_EQ(moves.count(), 0);

    EXPECT_TRUE(board.dragEnter("ship", "a"));
    EXPECT_EQ(board.hoveredStage(), QStringLiteral("ship"));
    board.dragLeave("build"); // another column's leave keeps the mark
    EXPECT_EQ(board.hoveredStage(), QStringLiteral("ship"));
    EXPECT_TRUE(board.drop("ship", "a"));
    EXPECT_FALSE(board.hoveredStage());
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves[0][0].value<Task>()->id, QStringLiteral("a"));
    EXPECT_EQ(moves[0][1].toString(), QStringLiteral("plan"));
    EXPECT_EQ(moves[0][2].toString(), QStringLiteral("ship"));
    // The board never moves the card itself.
    EXPECT_EQ(board.columnOf("a"), QStringLiteral("plan"));

    // A task in no column is taken, but a drop moves nothing.
    EXPECT_TRUE(board.dragEnter("build", "elsewhere"));
    EXPECT_FALSE(board.drop("build", "elsewhere"));
    EXPECT_EQ(moves.count(), 1);
}

TEST_F(StageBoardTest, AltAndTheArrowsMoveACardOneStageAndLetOtherKeysThrough)
{
    ASSERT_TRUE(card("a") && card("c"));
    EXPECT_TRUE(stageBoardKey(card("c"), Qt::Key_Right, Qt::AltModifier));
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves[0][2].toString(), QStringLiteral("ship"));
    EXPECT_TRUE(stageBoardKey(card("c"), Qt::Key_Left, Qt::AltModifier));
    EXPECT_EQ(moves[1][2].toString(), QStringLiteral("plan"));

    EXPECT_FALSE(stageBoardKey(card("a"), Qt::Key_Left, Qt::AltModifier)) << "before the first stage";
    EXPECT_FALSE(stageBoardKey(card("c"), Qt::Key_Right, Qt::NoModifier)) << "without Alt";
    EXPECT_FALSE(stageBoardKey(card("c"), Qt::Key_Right, Qt::AltModifier, true)) << "a key repeat";
    EXPECT_EQ(moves.count(), 2);

    StageBoardInputs last = stageBoardInputs();
    last.columns.insert("ship", {stageBoardCard("s")});
    board.setInputs(last);
    test::drainEvents();
    ASSERT_TRUE(card("s"));
    EXPECT_FALSE(stageBoardKey(card("s"), Qt::Key_Right, Qt::AltModifier)) << "the last stage lets it through";
    EXPECT_EQ(moves.count(), 2);
}

TEST_F(StageBoardTest, ATaskTheUserMayNotEditIsOnlyShownButStillOpens)
{
    board.setCanEdit([](const Task& task) { return task->id != QLatin1String("c"); });
    test::drainEvents();
    EXPECT_FALSE(stageBoardKey(card("c"), Qt::Key_Right, Qt::AltModifier));
    EXPECT_FALSE(board.cardKey("c", "build", Qt::Key_Right, true));
    EXPECT_EQ(card("c")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(moves.count(), 0);

    QSignalSpy opens(&board, &StageBoard::openRequested);
    auto* face = card("c")->findChild<TaskCard*>();
    ASSERT_TRUE(face);
    QTest::mouseClick(face, Qt::LeftButton, {}, face->rect().center());
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens[0][0].toString(), QStringLiteral("c"));
}

TEST_F(StageBoardTest, ColumnStatesOfferLoadMoreAndSayWhichColumnsCouldNotLoad)
{
    EXPECT_TRUE(board.findChildren<AppButton*>(QStringLiteral("stage-board-load-more")).isEmpty())
        << "without column states nothing pages";

    StageBoardInputs paged = stageBoardInputs();
    paged.columnStates.insert("plan", StageColumnState{true, false, false});
    paged.columnStates.insert("build", StageColumnState{true, true, false});
    paged.columnStates.insert("ship", StageColumnState{false, false, true});
    paged.highlighted = {"b"};
    board.setInputs(paged);
    test::drainEvents();

    const auto moreIn = [this](const char* stage) -> AppButton* {
        return board.columnList(QString::fromLatin1(stage))->findChild<AppButton*>(QStringLiteral("stage-board-load-more"));
    };
    ASSERT_TRUE(moreIn("plan") && moreIn("build"));
    EXPECT_TRUE(moreIn("plan")->isEnabled());
    EXPECT_FALSE(moreIn("build")->isEnabled()) << "its page loads";
    QSignalSpy more(&board, &StageBoard::loadMoreRequested);
    QTest::mouseClick(moreIn("plan"), Qt::LeftButton, {}, moreIn("plan")->rect().center());
    ASSERT_EQ(more.count(), 1);
    EXPECT_EQ(more[0][0].toString(), QStringLiteral("plan"));

    QWidget* failed = board.columnWidget("ship")->findChild<QWidget*>(QStringLiteral("stage-column-failed"));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_FALSE(board.columnWidget("plan")->findChild<QWidget*>(QStringLiteral("stage-column-failed"))->isVisible());
    QSignalSpy retries(&board, &StageBoard::retryRequested);
    auto* retry = failed->findChild<AppButton*>(QStringLiteral("stage-column-retry"));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    ASSERT_EQ(retries.count(), 1);
    EXPECT_EQ(retries[0][0].toString(), QStringLiteral("ship"));

    // The failed card carries its mark; the others none.
    const auto marked = [this](const char* id) {
        for (QWidget* child : card(id)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!dynamic_cast<TaskCard*>(child) && child->isVisible())
                return true;
        return false;
    };
    EXPECT_TRUE(marked("b"));
    EXPECT_FALSE(marked("a"));
}

} // namespace
} // namespace tolvik
