#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/feature_layout/tabbed_section_header.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "support/fakes/fake_clock.h"
#include "widgets/chat_list/chat_list_colors.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_tabs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace tolvik {
namespace {

class SectionNavTest : public ::testing::Test
{
protected:
    template <typename W>
    W* mount(int width, W* widget)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 600);
        widget->setParent(window.get());
        widget->setGeometry(0, 0, std::min(width, 300), widget->sizeHint().height());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return widget;
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
};

TEST_F(SectionNavTest, SizesFollowTheWindowWidth)
{
    struct Row
    {
        int width;
        bool optionStyle;
        int minHeight;
        double icon;
    };
    for (const Row& row : {Row{767, false, 44, 20}, Row{768, false, 32, 14}, Row{768, true, 36, 14}}) {
        SidebarButtonConfig config;
        config.icon = 0xE154;
        config.label = QStringLiteral("Balances");
        config.optionStyle = row.optionStyle;
        SidebarButton* button = mount(row.width, new SidebarButton(config));
        EXPECT_EQ(button->minimumHeight(), row.minHeight) << row.width;
        EXPECT_GE(button->sizeHint().height(), row.minHeight) << row.width;
        EXPECT_EQ(button->iconSize(), row.icon) << row.width;
    }
}

TEST_F(SectionNavTest, DisabledButtonDoesNothingAndIsFaint)
{
    int taps = 0;
    SidebarButtonConfig config;
    config.label = QStringLiteral("Archive");
    config.enabled = false;
    SidebarButton* button = mount(1000, new SidebarButton(config));
    QObject::connect(button, &AppInteraction::tapped, [&taps] { ++taps; });
    QTest::mouseClick(button, Qt::LeftButton);
    button->activate();
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(button->textColor(), currentTokens().ink(25));
}

TEST_F(SectionNavTest, SelectedHoverShowsNoFillExceptInOptionStyle)
{
    SidebarButtonConfig config;
    config.label = QStringLiteral("Views");
    config.selected = true;
    SidebarButton* nav = mount(1000, new SidebarButton(config));
    QTest::mouseMove(nav, QPoint(5, 5));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(nav, &enter);
    EXPECT_FALSE(nav->highlighted());
    EXPECT_EQ(nav->backgroundColor().alpha(), 0);
    EXPECT_EQ(nav->textColor(), currentTokens().colors.label);

    config.optionStyle = true;
    SidebarButton* option = mount(1000, new SidebarButton(config));
    EXPECT_EQ(option->backgroundColor(), chatListActiveFill());
}

TEST_F(SectionNavTest, CountsAndBadgesShowOnlyAboveZero)
{
    SidebarButtonConfig none;
    none.label = QStringLiteral("Functions");
    none.count = 0;
    none.badgeCount = 0;
    SidebarButton* quiet = mount(1000, new SidebarButton(none));
    EXPECT_TRUE(quiet->countText().isEmpty());
    EXPECT_EQ(quiet->badge(), nullptr);

    SidebarButtonConfig busy = none;
    busy.count = 4;
    busy.badgeCount = 150;
    SidebarButton* loud = mount(1000, new SidebarButton(busy));
    EXPECT_EQ(loud->countText(), QStringLiteral("4"));
    ASSERT_NE(loud->badge(), nullptr);
    EXPECT_EQ(loud->badge()->text(), QStringLiteral("99+"));
}

TEST_F(SectionNavTest, TabbedHeaderNavigatesByReplacingExceptForTheCurrentTab)
{
    EXPECT_EQ(TabbedSectionHeader::preferredHeight(false), 56);
    EXPECT_EQ(TabbedSectionHeader::preferredHeight(true), 100);
    QStringList replaced;
    TabbedSectionHeaderConfig config;
    config.title = QStringLiteral("Home");
    config.tabs = {{QStringLiteral("needs"), {}, QStringLiteral("/dashboard/needs")},
                   {QStringLiteral("pulse"), {}, QStringLiteral("/dashboard/needs")}};
    config.current = QStringLiteral("needs");
    config.replaceLocation = [&replaced](const QString& route) { replaced << route; };
    TabbedSectionHeader* header = mount(1000, new TabbedSectionHeader(config));
    EXPECT_FALSE(header->narrowForm());
    header->open(QStringLiteral("needs"));
    header->open(QStringLiteral("unknown"));
    EXPECT_TRUE(replaced.isEmpty());
    // Another tab navigates even when its route is where we are.
    header->open(QStringLiteral("pulse"));
    EXPECT_EQ(replaced, QStringList{QStringLiteral("/dashboard/needs")});
    ASSERT_NE(header->tabs(), nullptr);
    EXPECT_EQ(header->tabs()->triggers().size(), 2);

    TabbedSectionHeader* narrow = mount(500, new TabbedSectionHeader(config));
    EXPECT_TRUE(narrow->narrowForm());
    EXPECT_EQ(narrow->height(), 100);
}

} // namespace
} // namespace tolvik
