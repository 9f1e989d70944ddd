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

TEST(DateTimePicker, TypedTimesLandOnTheirSlot)
{
    struct Case
    {
        const char* typed;
        std::optional<int> minutes;
    };
    const Case cases[] = {
        {"9", 540},        {"930", 570},      {"9:30", 570},   {"14:45", 885}, {"1437", 870},
        {"2:30 pm", 870},  {"2:30pm", 870},   {"12 am", 0},    {"12:15 p.m.", 735}, {"7a", 420},
        {"0:05", 0},       {"23:59", 1425},   {"24:00", std::nullopt}, {"9:3", std::nullopt},
        {"13 pm", std::nullopt}, {"9:60", std::nullopt}, {"", std::nullopt}, {"pm", std::nullopt},
        {"12345", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTypedPickerTime(QString::fromUtf8(c.typed)), c.minutes) << c.typed;
}

// The time field looks like something to type into: clicked and typed into, it takes the time.
TEST(DateTimePicker, TypingIntoTheTimeFieldChoosesThatSlot)
{
    auto panel = pickerPanel(QTime(9, 0));
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    std::optional<QDateTime> result;
    panel->setOnFinished([&](std::optional<QDateTime> picked) { result = picked; });
    auto* field = panel->findChild<QWidget*>(QStringLiteral("dateTimePicker.timeField"));
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());

    QTest::keyClicks(field, QStringLiteral("2:"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("2:")); // shown as typed until it reads as a time
    QTest::keyClicks(field, QStringLiteral("45 pm"));
    EXPECT_EQ(panel->chosenMinutes(), 14 * 60 + 45);
    EXPECT_EQ(field->accessibleName(), panel->timeText());
    // The arrows step by one slot; Backspace edits what was typed.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(panel->chosenMinutes(), 15 * 60);
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(panel->chosenMinutes(), 14 * 60 + 30);
    QTest::keyClicks(field, QStringLiteral("1015"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(panel->chosenMinutes(), 10 * 60); // "10"
    // The list follows: the chosen slot is scrolled into view.
    const int top = panel->timeList()->verticalScrollBar()->value();
    EXPECT_LE(top, 40 * 40);
    EXPECT_GE(top + panel->timeList()->viewport()->height(), 41 * 40);

    QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("dateTimePicker.done")), Qt::LeftButton);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QDateTime(kPickerDay, QTime(10, 0)));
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
