#include "widgets/capture/display_picker.h"

#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

TEST(DisplayPickerTest, EachScreenIsATileThatChoosesItsIndexAndCancelSaysNo)
{
    const QList<RecordableDisplay> displays{{QStringLiteral("HDMI-1"), QRect(0, 0, 1920, 1080), {}},
                                            {QStringLiteral("DP-2"), QRect(1920, 0, 2560, 1440), {}},
                                            {QStringLiteral("eDP-1"), QRect(4480, 0, 1366, 768), {}}};
    DisplayPicker picker(displays);
    picker.show();
    QSignalSpy chosen(&picker, &DisplayPicker::chosen);
    QSignalSpy cancelled(&picker, &DisplayPicker::cancelled);

    QWidget* second = picker.findChild<QWidget*>(QStringLiteral("display-picker-1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->accessibleName(), QStringLiteral("DP-2"));
    ASSERT_NE(picker.findChild<QWidget*>(QStringLiteral("display-picker-2")), nullptr);
    EXPECT_EQ(picker.findChild<QWidget*>(QStringLiteral("display-picker-3")), nullptr);

    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);

    // From the keyboard too.
    QWidget* third = picker.findChild<QWidget*>(QStringLiteral("display-picker-2"));
    QTest::keyClick(third, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toInt(), 2);

    Q_EMIT picker.findChild<AppButton*>(QStringLiteral("display-picker-cancel"))->tapped();
    EXPECT_EQ(cancelled.size(), 1);
}

} // namespace
} // namespace tolvik
