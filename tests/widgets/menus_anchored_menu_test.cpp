#include "widgets/menus/anchored_menu.h"

#include "support/fakes/fake_clock.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/resizable_sheet.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>

namespace tolvik {
namespace {

class MenusTestProbe : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class AnchoredMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        probe = new MenusTestProbe(window.get());
        probe->setGeometry(0, 0, 800, 600);
        window->resize(800, 600);
    }

    void show()
    {
        host = new OverlayHost(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // A menu whose trigger is a button at `geometry`; rows are `rowCount` menu rows
    // or, with `fixedHeight`, one plain block of that height.
    AnchoredMenu* makeMenu(QRect geometry, AnchoredMenuOptions options = {}, int rowCount = 3, int fixedHeight = 0)
    {
        options.onOpenChanged = [this](bool open) { (open ? opens : closes) += 1; };
        auto* menu = new AnchoredMenu(
            [](AnchoredMenuController& controller) -> QWidget* {
                auto* button = new AppButton(QStringLiteral("Menu"));
                button->setObjectName(QStringLiteral("trigger"));
                QObject::connect(button, &AppInteraction::tapped, [&controller] { controller.toggle(); });
                return button;
            },
            [this, rowCount, fixedHeight](AnchoredMenuController& controller) {
                QList<QWidget*> rows;
                if (fixedHeight > 0) {
                    auto* block = new QWidget;
                    block->setFixedHeight(fixedHeight);
                    rows.append(block);
                    return rows;
                }
                for (int i = 0; i < rowCount; ++i) {
                    auto* row = new MenuRow(QStringLiteral("Row %1").arg(i));
                    row->setObjectName(QStringLiteral("row%1").arg(i));
                    QObject::connect(row, &AppInteraction::tapped, [this, i, &controller] {
                        tapped.append(i);
                        controller.close();
                    });
                    rows.append(row);
                }
                return rows;
            },
            options, window.get());
        menu->setGeometry(geometry);
        return menu;
    }

    void click(QPoint pos) { QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pos); }

    std::unique_ptr<QWidget> window;
    MenusTestProbe* probe = nullptr;
    OverlayHost* host = nullptr;
    int opens = 0;
    int closes = 0;
    QList<int> tapped;
};

TEST_F(AnchoredMenuTest, FlipsAboveAStaysBelowOnATieAndNeverOutgrowsTheWindow)
{
    AnchoredMenuOptions options;
    options.width = 256;
    // The surface adds 4 on each side: a 292 block makes a 300-high menu.
    AnchoredMenu* lowTrigger = makeMenu(QRect(100, 470, 120, 30), options, 0, 292);
    AnchoredMenu* tallTrigger = makeMenu(QRect(300, 100, 120, 400), options, 0, 292);
    options.width = 1000;
    AnchoredMenu* wide = makeMenu(QRect(600, 20, 80, 30), options);
    show();

    lowTrigger->open();
    ASSERT_TRUE(lowTrigger->isOpen());
    EXPECT_EQ(lowTrigger->panel()->geometry(), QRect(100, 164, 256, 300));
    EXPECT_EQ(lowTrigger->panel()->parentWidget(), host->layerWidget(OverlayLayer::Menus));
    lowTrigger->close();

    tallTrigger->open();
    EXPECT_EQ(tallTrigger->panel()->geometry(), QRect(300, 292, 256, 300));
    tallTrigger->close();

    wide->open();
    EXPECT_EQ(wide->panel()->geometry().x(), 8);
    EXPECT_EQ(wide->panel()->geometry().width(), 800 - 16);
}

TEST_F(AnchoredMenuTest, RowsAre44HighOnNarrowWindowsAnd32FromTheDesktopWidth)
{
    AnchoredMenu* menu = makeMenu(QRect(20, 20, 80, 30));
    window->resize(700, 600);
    show();
    menu->open();
    ASSERT_EQ(menu->rows().size(), 3);
    EXPECT_EQ(menu->rows().first()->sizeHint().height(), 44);
    menu->close();

    window->resize(768, 600);
    QApplication::processEvents();
    menu->open();
    EXPECT_EQ(menu->rows().first()->sizeHint().height(), 32);
}

TEST_F(AnchoredMenuTest, PressingTheTriggerOfAnOpenMenuClosesItOnce)
{
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30));
    show();
    click(QPoint(140, 115));
    ASSERT_TRUE(menu->isOpen());
    EXPECT_EQ(opens, 1);

    click(QPoint(140, 115));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(opens, 1);
}

TEST_F(AnchoredMenuTest, APressElsewhereClosesTheMenuAndStillReachesWhatLiesBelow)
{
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30));
    show();
    click(QPoint(140, 115));
    ASSERT_TRUE(menu->isOpen());
    const int before = probe->presses;

    click(QPoint(600, 500));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(probe->presses, before + 1);
    EXPECT_EQ(closes, 1);
}

TEST_F(AnchoredMenuTest, AMenuOpenedAtAPointSwallowsTheOutsidePress)
{
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30));
    show();
    menu->open(QPoint(300, 300));
    ASSERT_TRUE(menu->isOpen());
    EXPECT_EQ(menu->panel()->geometry().topLeft(), QPoint(302, 300));
    const int before = probe->presses;
    click(QPoint(600, 550));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(probe->presses, before);
}

TEST_F(AnchoredMenuTest, KeyboardMovesBetweenRowsAndEscapeGivesTheFocusBack)
{
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30));
    show();
    window->activateWindow();
    QWidget* trigger = menu->trigger();
    trigger->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(trigger->hasFocus());

    QTest::keyClick(trigger, Qt::Key_Return);
    ASSERT_TRUE(menu->isOpen());
    ASSERT_TRUE(test::tryUntil([&] { return bool(menu->rows().first()->hasFocus()); }, 5000));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(menu->rows()[1]->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(menu->rows()[2]->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_TRUE(menu->rows()[1]->hasFocus());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(trigger->hasFocus());
    EXPECT_TRUE(tapped.isEmpty());
}

TEST_F(AnchoredMenuTest, AMenuOpenedByAClickTakesDownAndUpFromItsTrigger)
{
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30));
    show();
    window->activateWindow();
    QWidget* trigger = menu->trigger();
    trigger->setFocus(Qt::MouseFocusReason);
    menu->open(std::nullopt, false); // as a pointer's open: the focus stays where it was
    test::drainEvents();
    ASSERT_TRUE(menu->isOpen());
    ASSERT_TRUE(trigger->hasFocus());
    QTest::keyClick(trigger, Qt::Key_Down);
    EXPECT_TRUE(menu->rows().first()->hasFocus());
    menu->close();
    menu->open(std::nullopt, false);
    trigger->setFocus(Qt::MouseFocusReason);
    test::drainEvents();
    QTest::keyClick(trigger, Qt::Key_Up);
    EXPECT_TRUE(menu->rows().last()->hasFocus());
}

TEST_F(AnchoredMenuTest, EnterOnARowRunsItAndTheRowClosesTheMenu)
{
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30));
    show();
    window->activateWindow();
    menu->trigger()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menu->trigger(), Qt::Key_Return);
    ASSERT_TRUE(test::tryUntil([&] { return bool(menu->rows().first()->hasFocus()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(tapped, QList<int>{1});
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(AnchoredMenuTest, ADisabledRowIgnoresClicksAndEnterAndDrawsInInk25)
{
    auto* row = new MenuRow(QStringLiteral("Delete"));
    int taps = 0;
    QObject::connect(row, &AppInteraction::tapped, [&taps] { ++taps; });
    row->setDestructive(true);
    row->setRowEnabled(false);
    row->setParent(window.get());
    row->setGeometry(10, 10, 200, 32);
    show();
    click(QPoint(50, 26));
    row->activate();
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(row->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(row->ink(), currentTokens().ink(InkStep::ink25));

    row->setRowEnabled(true);
    EXPECT_EQ(row->ink(), currentTokens().colors.destructive);
    click(QPoint(50, 26));
    EXPECT_EQ(taps, 1);
}

TEST_F(AnchoredMenuTest, HoverOpensWithoutFocusAndClosesAfter150MsOutside)
{
    test::FakeClock clock;
    AnchoredMenuOptions options;
    options.openOnHover = true;
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30), options);
    show();
    QWidget* focusBefore = QApplication::focusWidget();

    QTest::mouseMove(window->windowHandle(), QPoint(140, 115));
    ASSERT_TRUE(test::tryUntil([&] { return bool(menu->isOpen()); }, 5000));
    EXPECT_TRUE(menu->openedByHover());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);

    // From the trigger into the menu keeps it open.
    const QPoint inMenu = menu->panel()->geometry().center();
    QTest::mouseMove(window->windowHandle(), inMenu);
    clock.advanceMs(400);
    EXPECT_TRUE(menu->isOpen());

    QTest::mouseMove(window->windowHandle(), QPoint(700, 550));
    clock.advanceMs(149);
    EXPECT_TRUE(menu->isOpen());
    clock.advanceMs(1);
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(AnchoredMenuTest, NarrowWindowsShowTheRowsInADraggableSheet)
{
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30));
    window->resize(700, 600);
    show();
    menu->open();
    ASSERT_TRUE(menu->sheetForm());
    // Pinned to the bottom, full width, opened at 60 % of the window less the bottom inset.
    EXPECT_EQ(menu->panel()->geometry(), QRect(0, 600 - 348, 700, 348));
    EXPECT_EQ(menu->rows().first()->sizeHint().height(), 44);

    // A press outside closes the sheet and goes no further.
    const int before = probe->presses;
    click(QPoint(300, 50));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(probe->presses, before);

    menu->open();
    auto* sheet = menu->panel()->findChild<ResizableSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->dragBy(100);
    QApplication::processEvents();
    EXPECT_EQ(menu->panel()->height(), 248);
    EXPECT_EQ(menu->panel()->geometry().bottom(), 599);
    EXPECT_TRUE(menu->isOpen());
    sheet->dragBy(200);
    sheet->endDrag();
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(AnchoredMenuTest, AnInPlaceMenuStaysAnchoredAtMostHalfTheWindowHigh)
{
    AnchoredMenuOptions options;
    options.inPlace = true;
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30), options, 20);
    window->resize(700, 600);
    show();
    menu->open();
    EXPECT_TRUE(menu->touchInPlace());
    EXPECT_EQ(menu->panel()->geometry().top(), 136);
    EXPECT_EQ(menu->panel()->height(), 300);
}

TEST_F(AnchoredMenuTest, EscapeClosesTheTopLayerOfTheWindowFirst)
{
    AnchoredMenu* menu = makeMenu(QRect(100, 100, 80, 30));
    show();
    window->activateWindow();
    LayerController* layers = host->layers();
    ASSERT_NE(layers, nullptr);
    menu->trigger()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menu->trigger(), Qt::Key_Return);
    ASSERT_TRUE(menu->isOpen());
    EXPECT_TRUE(layers->isTop(menu));

    // Something opened over the menu (a panel from one of its rows) closes first.
    QObject panel;
    int panelCloses = 0;
    layers->registerLayer(&panel, [&] {
        ++panelCloses;
        layers->unregister(&panel);
    });
    ASSERT_TRUE(test::tryUntil([&] { return bool(menu->rows().first()->hasFocus()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(menu->isOpen());
    layers->dismissTop();
    EXPECT_EQ(panelCloses, 1);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(layers->hasLayers());
    EXPECT_TRUE(menu->trigger()->hasFocus());

    // The window's stack closes it too.
    menu->open();
    EXPECT_TRUE(layers->dismissTop());
    EXPECT_FALSE(menu->isOpen());
}

} // namespace
} // namespace tolvik
