#include "support/pump_until.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/menus/rail_select.h"
#include "widgets/menus/split_button.h"

#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

QList<RailSelectItem> railTestItems()
{
    return {
        {QVariant(), QStringLiteral("All statuses")},
        {QStringLiteral("me"), QStringLiteral("Me")},
        {QStringLiteral("todo"), QStringLiteral("To do"), QColor(Qt::gray)},
        {QStringLiteral("ann"), QStringLiteral("Ann Meyer"), std::nullopt, true},
        {QStringLiteral("todo"), QStringLiteral("To do (again)")},
    };
}

class RailSelectTest : public ::testing::Test
{
protected:
    RailSelect* make(const QVariant& value, int windowWidth = 900, bool searchable = true)
    {
        window = std::make_unique<QWidget>();
        window->resize(windowWidth, 600);
        auto* select = new RailSelect(QStringLiteral("Status"), railTestItems(), value,
                                      [this](const QVariant& v) {
                                          wasOpenWhenChanged = lastSelect->menu()->isOpen();
                                          changes.append(v);
                                      },
                                      searchable, window.get());
        select->setGeometry(20, 20, 220, 60);
        new OverlayHost(window.get());
        window->show();
        lastSelect = select;
        return select;
    }

    QList<MenuRow*> optionRows() const
    {
        return lastSelect->menu()->panel()->findChildren<MenuRow*>();
    }

    std::unique_ptr<QWidget> window;
    RailSelect* lastSelect = nullptr;
    QVariantList changes;
    bool wasOpenWhenChanged = true;
};

TEST_F(RailSelectTest, TheLastMatchingItemIsSelectedAndNamedAfterTheLabel)
{
    RailSelect* select = make(QStringLiteral("todo"));
    EXPECT_EQ(select->selectedIndex(), 4);
    EXPECT_EQ(select->accessibleText(), QStringLiteral("Status: To do (again)"));
    select->setValue(QStringLiteral("nobody"));
    EXPECT_EQ(select->selectedIndex(), -1);
    EXPECT_EQ(select->accessibleText(), QStringLiteral("Status: "));
}

TEST_F(RailSelectTest, FilterIgnoresBlanksAndCase)
{
    const QList<RailSelectItem> items = railTestItems();
    EXPECT_EQ(RailSelect::filter(items, QStringLiteral("  ME ")), (QList<int>{1, 3}));
    EXPECT_EQ(RailSelect::filter(items, QString()), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(RailSelect::filter(items, QStringLiteral("zz")).isEmpty());
}

TEST_F(RailSelectTest, ChoosingClosesTheMenuBeforeReportingAndAQueryCanMatchNothing)
{
    RailSelect* select = make(QStringLiteral("me"));
    select->menu()->open();
    ASSERT_TRUE(select->menu()->isOpen());
    EXPECT_EQ(select->menu()->panel()->width(), select->trigger()->width());
    QList<MenuRow*> rows = optionRows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[1]->isSelected());
    // Desktop: no separators.
    EXPECT_TRUE(select->menu()->panel()->findChildren<MenuSeparator*>().isEmpty());

    auto* search = select->menu()->panel()->findChild<AppInput*>(QStringLiteral("rail-select-search"));
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("zz"));
    ASSERT_TRUE(test::tryUntil([&] { return bool(select->menu()->panel()->findChild<QLabel*>(QStringLiteral("railSelect.noMatches"))); }, 5000));

    search->setText(QStringLiteral("ann"));
    QApplication::processEvents();
    rows.clear();
    for (MenuRow* row : optionRows())
        if (row->isVisible())
            rows.append(row);
    ASSERT_EQ(rows.size(), 1);
    rows.first()->activate();
    EXPECT_FALSE(select->menu()->isOpen());
    EXPECT_FALSE(wasOpenWhenChanged);
    EXPECT_EQ(changes, QVariantList{QStringLiteral("ann")});
}

TEST_F(RailSelectTest, SheetsSetTheGroupApartAndUseTallerRows)
{
    RailSelect* select = make(QVariant(), 700, false);
    select->menu()->open();
    EXPECT_EQ(select->menu()->panel()->findChildren<MenuSeparator*>().size(), 1);
    EXPECT_EQ(optionRows().first()->sizeHint().height(), 52);
}

TEST(SplitButton, DisabledOrLoadingDisablesTheCaretToo)
{
    SplitButton button(QStringLiteral("Connect Google"), [](AnchoredMenuController&) { return QList<QWidget*>(); });
    int presses = 0;
    QObject::connect(&button, &SplitButton::tapped, [&presses] { ++presses; });
    EXPECT_TRUE(button.caret()->isInteractive());
    button.mainButton()->activate();
    EXPECT_EQ(presses, 1);
    button.setInteractionEnabled(false);
    EXPECT_FALSE(button.caret()->isInteractive());
    EXPECT_FALSE(button.mainButton()->isInteractive());
    button.setInteractionEnabled(true);
    EXPECT_TRUE(button.caret()->isInteractive());
    button.setLoading(true);
    EXPECT_FALSE(button.caret()->isInteractive());
    EXPECT_FALSE(button.mainButton()->isInteractive());
    EXPECT_EQ(button.menu()->options().align, MenuAlign::end);
}

TEST(AppDropdownTrigger, DisabledItIsInertAndLeavesTheCursorAlone)
{
    QWidget window;
    window.resize(900, 400);
    auto* trigger = new AppDropdownTrigger(QStringLiteral("Assignee"), &window);
    trigger->setInteractionEnabled(false);
    trigger->setShowCaret(true);
    EXPECT_FALSE(trigger->isInteractive());
    EXPECT_FALSE(trigger->caretShown());
    EXPECT_FALSE(trigger->testAttribute(Qt::WA_SetCursor));
    trigger->setMuted(true);
    EXPECT_EQ(trigger->labelColor(), currentTokens().ink(InkStep::ink30));

    trigger->setInteractionEnabled(true);
    EXPECT_TRUE(trigger->caretShown());
    window.resize(700, 400);
    EXPECT_FALSE(trigger->caretShown());
}

TEST(PanelFiltersToggle, TheBadgeCountsWhileClosedAndCapsAt99)
{
    int presses = 0;
    PanelFiltersToggle toggle(false, 3);
    QObject::connect(&toggle, &PanelFiltersToggle::tapped, [&presses] { ++presses; });
    EXPECT_EQ(toggle.tooltip(), QStringLiteral("Open filters"));
    EXPECT_EQ(toggle.badge()->text(), QStringLiteral("3"));
    toggle.setOpen(true);
    EXPECT_EQ(toggle.tooltip(), QStringLiteral("Close filters"));
    EXPECT_EQ(toggle.badge()->text(), QString());
    toggle.setOpen(false);
    toggle.setActiveCount(150);
    EXPECT_EQ(toggle.badge()->text(), QStringLiteral("99+"));
    toggle.button()->activate();
    EXPECT_EQ(presses, 1);
}

TEST(RailSortDirectionButton, NamesWhatATapDoes)
{
    int toggles = 0;
    RailSortDirectionButton button(true);
    QObject::connect(&button, &AppInteraction::tapped, [&toggles] { ++toggles; });
    EXPECT_EQ(button.label(), QStringLiteral("Sort descending"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Sort descending"));
    button.setAscending(false);
    EXPECT_EQ(button.label(), QStringLiteral("Sort ascending"));
    button.activate();
    EXPECT_EQ(toggles, 1);
}

} // namespace
} // namespace tolvik
