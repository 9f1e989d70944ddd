#include "widgets/pickers/time_of_day_picker.h"

#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QTest>

namespace tolvik {
namespace {

TEST(TimeOfDayPicker, StartsAtThePresetDoneGivesThePickedTimeAndCancelNothing)
{
    QWidget window;
    window.resize(900, 700);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto picking = showTimeOfDayPicker(&window, QTime(22, 30));
    QWidget* panel = window.findChild<QWidget*>(QStringLiteral("time-of-day-picker"));
    ASSERT_NE(panel, nullptr);
    auto* hour = panel->findChild<QSpinBox*>(QStringLiteral("time-of-day-hour"));
    auto* minute = panel->findChild<QSpinBox*>(QStringLiteral("time-of-day-minute"));
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->value(), 22);
    EXPECT_EQ(minute->value(), 30);
    // Two digits, and the hour wraps past midnight.
    minute->setValue(5);
    EXPECT_EQ(minute->text(), QStringLiteral("05"));
    hour->setValue(23);
    hour->stepBy(1);
    EXPECT_EQ(hour->value(), 0);
    hour->stepBy(1);
    QTest::mouseClick(window.findChild<AppButton*>(QStringLiteral("time-of-day-done")), Qt::LeftButton);
    EXPECT_EQ(test::waitForTask(std::move(picking)), std::optional<QTime>(QTime(1, 5)));

    QApplication::processEvents();
    auto cancelling = showTimeOfDayPicker(&window, QTime(7, 0));
    AppButton* cancel = nullptr;
    for (auto* candidate : window.findChildren<AppButton*>(QStringLiteral("time-of-day-cancel")))
        if (candidate->isVisible())
            cancel = candidate;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(test::waitForTask(std::move(cancelling)).has_value());
}

} // namespace
} // namespace tolvik
