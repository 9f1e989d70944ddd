#include "widgets/pickers/date_time_picker.h"

#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tolvik {
namespace {

const QDate kPickerDay(2026, 12, 15);

std::unique_ptr<DateTimePickerPanel> pickerPanel(QTime start, int windowWidth = 900)
{
    const auto [first, last] = dateTimePickerRange(kPickerDay, kPickerDay);
    auto panel = std::make_unique<DateTimePickerPanel>(QDateTime(kPickerDay, start), first, last);
    panel->resize(windowWidth, 420);
    return panel;
}

TEST(DateTimePicker, DoneWithoutChangesReturnsTheStartBroughtDownToItsSlot)
{
    auto panel = pickerPanel(QTime(10, 7, 30));
    panel->show();
    std::optional<QDateTime> result;
    int calls = 0;
    panel->setOnFinished([&](std::optional<QDateTime> picked) {
        result = picked;
        ++calls;
    });
    EXPECT_EQ(panel->chosenMinutes(), 600);
    QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("dateTimePicker.done")), Qt::LeftButton);
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QDateTime(kPickerDay, QTime(10, 0, 0)));
    EXPECT_EQ(result->time().second(), 0);
    EXPECT_EQ(result->time().msec(), 0);
    // Only once.
    panel->cancel();
    EXPECT_EQ(calls, 1);
}

TEST(DateTimePicker, CancelReturnsNothing)
{
    auto panel = pickerPanel(QTime(9, 0));
    std::optional<QDateTime> result = QDateTime();
    panel->setOnFinished([&](std::optional<QDateTime> picked) { result = picked; });
    QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("dateTimePicker.cancel")), Qt::LeftButton);
    EXPECT_FALSE(result.has_value());
}

TEST(DateTimePicker, SlotsAndFirstScrollPositions)
{
    struct Case
    {
        QTime start;
        int minutes;
        int scroll;
    } cases[] = {
        {QTime(0, 10), 0, 0},
        {QTime(0, 44, 59), 30, 0},
        {QTime(10, 7, 30), 600, 38 * 40},
        {QTime(23, 50), 23 * 60 + 45, 93 * 40},
    };
    for (const Case& c : cases) {
        auto panel = pickerPanel(c.start);
        EXPECT_EQ(panel->chosenMinutes(), c.minutes) << c.start.toString().toStdString();
        EXPECT_EQ(panel->initialScrollOffset(), c.scroll) << c.start.toString().toStdString();
    }
    EXPECT_EQ(pickerSlotOf(QDateTime(kPickerDay, QTime(23, 59, 59, 999))), QDateTime(kPickerDay, QTime(23, 45)));
}

TEST(DateTimePicker, TheRangeTakesInAStartOutsideIt)
{
    const auto [first, last] = dateTimePickerRange(kPickerDay, kPickerDay.addYears(3));
    EXPECT_EQ(first, QDate(2025, 12, 15));
    EXPECT_EQ(last, QDate(2029, 12, 15));
    const auto [early, late] = dateTimePickerRange(kPickerDay, QDate(2020, 1, 1));
    EXPECT_EQ(early, QDate(2020, 1, 1));
    EXPECT_EQ(late, QDate(2028, 12, 15));
}

TEST(DateTimePicker, NarrowFormShowsOneHalfAtATime)
{
    QWidget window;
    window.resize(600, 700);
    auto* panel = new DateTimePickerPanel(QDateTime(kPickerDay, QTime(9, 0)), kPickerDay.addYears(-1),
                                          kPickerDay.addYears(2), QStringLiteral("When"), &window);
    panel->setGeometry(0, 0, 600, 420);
    window.show();
    ASSERT_FALSE(panel->wideForm());
    EXPECT_TRUE(panel->calendar()->isVisible());
    EXPECT_FALSE(panel->timeList()->isVisible());

    panel->chooseDay(kPickerDay.addDays(2));
    EXPECT_TRUE(panel->calendar()->isVisible());
    panel->showTimes();
    EXPECT_FALSE(panel->calendar()->isVisible());
    EXPECT_TRUE(panel->timeList()->isVisible());
    panel->chooseSlot(4 * 14 + 1);
    EXPECT_TRUE(panel->timeList()->isVisible());
    EXPECT_EQ(panel->pickedMoment(), QDateTime(kPickerDay.addDays(2), QTime(14, 15)));

    window.resize(900, 700);
    QApplication::processEvents();
    panel->resize(800, 420);
    EXPECT_TRUE(panel->wideForm());
    EXPECT_TRUE(panel->calendar()->isVisible());
    EXPECT_TRUE(panel->timeList()->isVisible());
}

TEST(DateTimePicker, ShownInAPanelDoneGivesTheSlotAndCancelGivesNothing)
{
    QWidget window;
    window.resize(900, 700);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto picking = showDateTimePicker(&window, QDateTime(kPickerDay, QTime(10, 7, 30)));
    auto* panel = window.findChild<DateTimePickerPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), QStringLiteral("When"));
    QTest::mouseClick(panel->doneButton(), Qt::LeftButton);
    const std::optional<QDateTime> picked = test::waitForTask(std::move(picking));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, QDateTime(kPickerDay, QTime(10, 0, 0)));

    QApplication::processEvents();
    auto cancelling = showDateTimePicker(&window, QDateTime(kPickerDay, QTime(8, 0)));
    DateTimePickerPanel* second = nullptr;
    for (auto* candidate : window.findChildren<DateTimePickerPanel*>())
        if (candidate->chosenMinutes() == 480)
            second = candidate;
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(test::waitForTask(std::move(cancelling)).has_value());
}

} // namespace
} // namespace tolvik
