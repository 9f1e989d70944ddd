#include "widgets/work/linked_pane.h"

#include "widgets/ui/controls/app_button.h"
#include "widgets/work/linked_column_item_actions.h"
#include "screens/work/linked_column_state.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace tolvik {
namespace {

QList<QWidget*> linkedPaneRows(int count)
{
    QList<QWidget*> rows;
    for (int i = 0; i < count; ++i)
        rows.append(new QLabel(QStringLiteral("row %1").arg(i)));
    return rows;
}

int linkedPaneVisibleRows(const LinkedRows& rows)
{
    int shown = 0;
    for (QLabel* label : rows.findChildren<QLabel*>())
        shown += label->isVisibleTo(&rows) ? 1 : 0;
    return shown;
}

TEST(LinkedRowsTest, FoldsAfterFiveAndUnfoldsFromTheFoldRow)
{
    LinkedRows five(linkedPaneRows(5));
    EXPECT_EQ(five.foldRow(), nullptr);
    EXPECT_EQ(linkedPaneVisibleRows(five), 5);

    LinkedRows six(linkedPaneRows(6));
    ASSERT_NE(six.foldRow(), nullptr);
    EXPECT_EQ(six.foldRow()->objectName(), QStringLiteral("linked-fold"));
    EXPECT_EQ(linkedPaneVisibleRows(six), 5);
    EXPECT_EQ(six.foldRow()->text(), QStringLiteral("Show 1 more"));

    six.show();
    QTest::mouseClick(six.foldRow(), Qt::LeftButton);
    EXPECT_EQ(linkedPaneVisibleRows(six), 6);
    EXPECT_TRUE(six.foldRow()->expanded());
    EXPECT_EQ(six.foldRow()->text(), QStringLiteral("Show fewer"));
    QTest::keyClick(six.foldRow(), Qt::Key_Space);
    EXPECT_EQ(linkedPaneVisibleRows(six), 5);
}

TEST(LinkedRowsTest, TheFoldRowEasesItsTurnOnlyWhileShown)
{
    LinkedRows rows(linkedPaneRows(7));
    LinkedFoldRow* fold = rows.foldRow();
    ASSERT_NE(fold, nullptr);
    fold->activate();
    EXPECT_TRUE(fold->expanded());
    EXPECT_FALSE(fold->easing()) << "an unseen row jumps to its state";

    rows.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rows));
    fold->activate();
    EXPECT_FALSE(fold->expanded());
    EXPECT_TRUE(fold->easing());
    EXPECT_TRUE(QTest::qWaitFor([fold] { return !fold->easing(); }, 2000)) << "the turn settles";
    // Hidden halfway, the next change does not run on unseen.
    fold->activate();
    rows.hide();
    fold->activate();
    EXPECT_FALSE(fold->easing());
}

TEST(LinkedPaneTest, TitleRowAndItsControlsFollowTheTitleAndTheItemAround)
{
    int closes = 0;
    // No title: no title row, even with a close action.
    LinkedPane untitled({.body = new QLabel(QStringLiteral("list")), .closable = true});
    EXPECT_EQ(untitled.titleRow(), nullptr);
    EXPECT_EQ(untitled.findChild<AppInteraction*>(), nullptr);

    LinkedPane titled({.title = QStringLiteral("Threads"),
                       .closable = true,
                       .closeLabel = QStringLiteral("Close threads"),
                       .closeKey = QStringLiteral("threads-directory-close")});
    QObject::connect(&titled, &LinkedPane::closeRequested, [&closes] { ++closes; });
    auto* close = titled.findChild<AppInteraction*>(QStringLiteral("threads-directory-close"));
    ASSERT_NE(close, nullptr);
    close->activate();
    EXPECT_EQ(closes, 1);

    // Inside an item: the item's back and "Open full page" replace the pane's close.
    QWidget item;
    int backs = 0;
    int full = 0;
    LinkedColumnItemControls::set(&item, LinkedColumnItemControls{.onBack = [&backs] { ++backs; },
                                                                   .onOpenFull = [&full] { ++full; }});
    auto* inside = new LinkedPane({.title = QStringLiteral("Threads"), .closable = true}, &item);
    EXPECT_EQ(inside->findChild<AppInteraction*>(QStringLiteral("threads-directory-close")), nullptr);
    auto* back = inside->findChild<AppInteraction*>(QStringLiteral("linked-column-back"));
    auto* openFull = inside->findChild<AppInteraction*>(QStringLiteral("linked-column-open-full"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(openFull, nullptr);
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back to linked work"));
    back->activate();
    openFull->activate();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(closes, 1);

    // An item without a back action offers "Close" and no full page when not offered.
    QWidget closing;
    LinkedColumnItemControls::set(&closing, LinkedColumnItemControls{.onClose = [&closes] { ++closes; }});
    auto* closed = new LinkedPane({.title = QStringLiteral("Threads")}, &closing);
    auto* itemClose = closed->findChild<AppInteraction*>(QStringLiteral("linked-column-close"));
    ASSERT_NE(itemClose, nullptr);
    EXPECT_EQ(closed->findChild<AppInteraction*>(QStringLiteral("linked-column-open-full")), nullptr);
    itemClose->activate();
    EXPECT_EQ(closes, 2);
}

TEST(LinkedColumnItemControlsTest, LeaveStepsBackWhenItCanElseClosesAndActionsNeedTheOffer)
{
    QWidget outside;
    EXPECT_FALSE(LinkedColumnItemControls::inItem(&outside));
    EXPECT_TRUE(LinkedColumnItemActions::of(&outside).isEmpty());
    EXPECT_EQ(LinkedColumnItemBack::of(&outside), nullptr);

    QStringList ran;
    LinkedColumnItemControls both{.onBack = [&ran] { ran << "back"; }, .onClose = [&ran] { ran << "close"; }};
    both.leave();
    LinkedColumnItemControls{.onClose = [&ran] { ran << "close"; }}.leave();
    EXPECT_EQ(ran, (QStringList{"back", "close"}));

    QWidget item;
    LinkedColumnItemControls::set(&item, both);
    QWidget child(&item);
    EXPECT_TRUE(LinkedColumnItemControls::inItem(&child));
    EXPECT_TRUE(LinkedColumnItemActions::of(&child).isEmpty()) << "no full page offered";
}

TEST(LinkedPaneToggleTest, LabelsFollowOpenAndABadgePressReachesTheToggle)
{
    int toggles = 0;
    LinkedColumnState state{.available = true, .open = false, .onToggle = [&toggles] { ++toggles; }};
    auto* badge = new QLabel(QStringLiteral("3"));
    badge->setFixedSize(14, 14);
    std::unique_ptr<QWidget> made(state.toggleButton(badge));
    auto* toggle = dynamic_cast<LinkedPaneToggle*>(made.get());
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->objectName(), QStringLiteral("linked-work-toggle"));
    EXPECT_EQ(toggle->button()->accessibleName(), QStringLiteral("Show linked work"));
    toggle->resize(toggle->sizeHint());
    toggle->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(toggle));

    // Pressing the badge's middle, and the strip it sticks out over, both toggle.
    const QPoint badgeMiddle = badge->geometry().center();
    QWidget* under = toggle->childAt(badgeMiddle);
    EXPECT_NE(under, badge) << "the badge lets presses through";
    QTest::mouseClick(under ? under : toggle, Qt::LeftButton, {}, (under ? under : toggle)->mapFrom(toggle, badgeMiddle));
    EXPECT_EQ(toggles, 1);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 1, 0));
    EXPECT_EQ(toggles, 2);

    toggle->setOpen(true);
    EXPECT_EQ(toggle->button()->accessibleName(), QStringLiteral("Hide linked work"));
    EXPECT_EQ(LinkedColumnState{}.toggleButton(), nullptr) << "not available: no toggle";
}

} // namespace
} // namespace tolvik
