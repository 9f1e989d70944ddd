#include "widgets/tasks/list/task_lens_row.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

TEST(LensRow, ATapAnywhereOnTheRowCountsAlsoOverItsContent)
{
    QWidget window;
    window.resize(1280, 200);
    auto* label = new QLabel(QStringLiteral("Cycle 8"));
    auto* row = new LensRow(label, &window);
    row->setGeometry(0, 0, 400, 40);
    window.show();
    QSignalSpy taps(row, &AppInteraction::tapped);

    // The content sits inside the padding and takes no click of its own.
    EXPECT_EQ(label->x(), LensRow::kPadding);
    EXPECT_EQ(label->width(), 400 - 2 * LensRow::kPadding);
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(396, 20));
    EXPECT_EQ(taps.count(), 2);
}

} // namespace
} // namespace tolvik
