// The window-role dot of a block's window row and its menu.
#include "screens/time_tracking/tracker_block_details_view.h"

#include "services/desktop_tracker/tracker_engine.h"
#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class TrackerRoleDotTest : public ::testing::Test
{
protected:
    TrackerRoleDot* dotIn(std::optional<TrackerRole> role, std::function<void(TrackerRole)> onChanged)
    {
        host.resize(400, 300);
        auto* dot = new TrackerRoleDot(role, std::move(onChanged), &host);
        dot->move(20, 20);
        // The menu opens in the window's overlays, above the content.
        (new OverlayHost(&host))->raise();
        host.show();
        return dot;
    }
    AnchoredMenu* openMenuOf(TrackerRoleDot* dot)
    {
        QTest::mouseClick(dot, Qt::LeftButton, {}, dot->rect().center());
        AnchoredMenu* menu = nullptr;
        const bool open = test::pumpUntil([&] {
            menu = dot->findChild<AnchoredMenu*>();
            return menu && menu->isOpen() && !menu->rows().isEmpty();
        }, 5000);
        return open ? menu : nullptr;
    }
    static MenuRow* rowOf(AnchoredMenu* menu, const QString& label)
    {
        for (QWidget* widget : menu->rows())
            if (auto* row = qobject_cast<MenuRow*>(widget); row && row->label() == label)
                return row;
        return nullptr;
    }

    QWidget host;
};

TEST_F(TrackerRoleDotTest, TheMenuOffersTheThreeRolesAndTellsOnlyAnotherOne)
{
    std::vector<TrackerRole> told;
    TrackerRoleDot* dot = dotIn(TrackerRole::secondary, [&told](TrackerRole role) { told.push_back(role); });
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Helps this work"));
    EXPECT_EQ(dot->accessibleName(), QStringLiteral("Helps this work. Change what this window is to the work"));

    AnchoredMenu* menu = openMenuOf(dot);
    ASSERT_TRUE(menu);
    QStringList labels;
    QStringList details;
    for (QWidget* widget : menu->rows())
        if (auto* row = qobject_cast<MenuRow*>(widget)) {
            labels.push_back(row->label());
            details.push_back(row->subtitle());
        }
    EXPECT_EQ(labels, (QStringList{"Main window", "Helps this work", "Used across your work"}));
    EXPECT_EQ(details, (QStringList{"Brings your time to this work", "Counts toward what you are doing",
                                    "Counts toward what you are doing, never asked about"}));
    MenuRow* current = rowOf(menu, QStringLiteral("Helps this work"));
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->isSelected());
    EXPECT_FALSE(rowOf(menu, QStringLiteral("Main window"))->isSelected());

    // The current role again: the menu closes and nothing is told.
    current->activate();
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(test::pumpUntil([&] { return !menu->isOpen(); }, 5000));

    menu = openMenuOf(dot);
    ASSERT_TRUE(menu);
    MenuRow* main = rowOf(menu, QStringLiteral("Main window"));
    ASSERT_TRUE(main);
    main->activate();
    EXPECT_EQ(told, std::vector<TrackerRole>{TrackerRole::primary});
}

TEST_F(TrackerRoleDotTest, WithoutAHandlerTheDotOnlyNamesTheRole)
{
    TrackerRoleDot* dot = dotIn(std::nullopt, {});
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Not placed yet"));
    EXPECT_EQ(dot->accessibleName(), QStringLiteral("Not placed yet"));
    QTest::mouseClick(dot, Qt::LeftButton, {}, dot->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(dot->findChild<AnchoredMenu*>(), nullptr);
}

} // namespace
} // namespace tolvik
