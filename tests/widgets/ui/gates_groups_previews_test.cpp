#include "widgets/common/entity_hover_preview.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/groups/new_group_control.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/ui/motion/feature_gate_pending.h"
#include "widgets/groups/no_groups_yet.h"
#include "widgets/ui/motion/skeleton.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "control_test_support.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace tolvik {
namespace {

class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        NewGroupControl::setCreator({});
        window.reset();
    }

    test::ThemeGuard theme;
    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

using EntityHoverPreviewTest = WindowFixture;

TEST_F(EntityHoverPreviewTest, ShowsAfterRestingBesideTheRowAndHidesAfterLeaving)
{
    auto* row = new EntityTreeRow(window.get());
    row->setTitle(QStringLiteral("Spec"));
    row->setGeometry(10, 40, 240, 36);
    row->show();
    int built = 0;
    row->setPreviewBuilder([&](QWidget* context) -> QWidget* {
        ++built;
        EXPECT_EQ(context, row);
        return new QLabel(QStringLiteral("card"));
    });
    EntityHoverPreview* preview = row->hoverPreview();
    ASSERT_NE(preview, nullptr);

    test::sendEnter(row);
    clock.advanceMs(EntityHoverPreview::kShowDelayMs - 1);
    EXPECT_FALSE(preview->isShown());
    clock.advanceMs(1);
    ASSERT_TRUE(preview->isShown());
    EXPECT_EQ(built, 1);
    const QRect card = preview->surface()->geometry();
    EXPECT_EQ(card.width(), EntityHoverPreview::kCardWidth);
    EXPECT_EQ(card.left(), 10 + 240 + EntityHoverPreview::kGap);
    EXPECT_TRUE(preview->surface()->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Coming back within the hide delay keeps it.
    test::sendLeave(row);
    clock.advanceMs(EntityHoverPreview::kHideDelayMs - 10);
    test::sendEnter(row);
    clock.advanceMs(200);
    EXPECT_TRUE(preview->isShown());

    test::sendLeave(row);
    clock.advanceMs(EntityHoverPreview::kHideDelayMs);
    EXPECT_FALSE(preview->isShown());
}

TEST_F(EntityHoverPreviewTest, PressNullCardAndOpenMenuShowNothing)
{
    auto* child = new QWidget(window.get());
    child->setGeometry(700, 10, 100, 30);
    child->show();
    bool giveCard = true;
    EntityHoverPreview preview(child, [&](QWidget*) -> QWidget* { return giveCard ? new QLabel("c") : nullptr; });

    // A press hides at once.
    test::sendEnter(child);
    clock.advanceMs(400);
    ASSERT_TRUE(preview.isShown());
    // Clamped inside the window although the right side has no room.
    EXPECT_LE(preview.surface()->geometry().right(), window->width() - 1);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(child, &press);
    EXPECT_FALSE(preview.isShown());

    // A builder that gives nothing shows nothing.
    test::sendLeave(child);
    giveCard = false;
    test::sendEnter(child);
    clock.advanceMs(400);
    EXPECT_FALSE(preview.isShown());

    // Not while a menu is open.
    giveCard = true;
    auto* menu = new QWidget;
    overlays->addOverlay(menu, OverlayLayer::Menus);
    test::sendLeave(child);
    test::sendEnter(child);
    clock.advanceMs(400);
    EXPECT_FALSE(preview.isShown());
}

using NoGroupsYetTest = WindowFixture;

TEST_F(NoGroupsYetTest, MembersAreToldWhoCanCreateAndAdminsGetTheButton)
{
    auto* empty = new NoGroupsYet(false, window.get());
    EXPECT_EQ(empty->titleLabel()->text(), QStringLiteral("No groups yet"));
    EXPECT_EQ(empty->messageLabel()->text(), QStringLiteral("A workspace admin can create one."));
    EXPECT_EQ(empty->actionWidget(), nullptr);
    EXPECT_EQ(empty->findChild<AppButton*>(QStringLiteral("groups-new")), nullptr);

    empty->setActiveTeamAdmin(true);
    EXPECT_EQ(empty->messageLabel()->text(), QStringLiteral("Create the first one: a team, a project, a council."));
    auto* button = empty->findChild<AppButton*>(QStringLiteral("groups-new"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), QStringLiteral("New group"));
    EXPECT_EQ(button->variant(), AppButtonVariant::primary);
    EXPECT_EQ(button->size(), AppButtonSize::sm);
    EXPECT_FALSE(button->isLoading());
}

TEST_F(NoGroupsYetTest, CreatesOnceAtATimeAndReportsAFailure)
{
    Completer<void> pending;
    int calls = 0;
    NewGroupControl::setCreator([&]() -> QCoro::Task<void> {
        ++calls;
        Completer<void> c = pending;
        co_await c.task();
    });
    auto* empty = new NoGroupsYet(true, window.get());
    NewGroupControl* control = empty->newGroupControl();
    ASSERT_NE(control, nullptr);

    control->create();
    control->create();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(control->isCreating());
    auto* busy = control->findChild<AppButton*>(QStringLiteral("groups-new"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isLoading());

    pending.fail(std::runtime_error("down"));
    ASSERT_TRUE(test::pumpUntil([control] { return !control->isCreating(); }));
    EXPECT_EQ(snacks->currentText(), QString::fromUtf8(NewGroupControl::kFailureText));
}

TEST(FeatureGatePendingTest, ShowsTheSkeletonUntilTheGatesSettle)
{
    test::ThemeGuard theme;
    auto* screen = new QLabel(QStringLiteral("tasks"));
    FeatureGatePending gate(screen);
    gate.resize(800, 600);
    gate.show();
    EXPECT_FALSE(gate.isSettled());
    EXPECT_TRUE(gate.skeleton()->isVisible());
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(gate.skeleton()->findChildren<SkeletonListTile*>().size(), 3);

    gate.setSettled(true);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_FALSE(gate.skeleton()->isVisible());
}

} // namespace
} // namespace tolvik
