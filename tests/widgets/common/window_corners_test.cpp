#include "widgets/common/window_corners.h"

#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Without a compositor the clear corners of a rounded pop-up show black: the mask cuts them off
// and keeps the rest, edges included; with one, the window stays whole.
TEST(WindowCornersTest, WithoutACompositorTheCornersAreCutAndWithOneTheWindowStaysWhole)
{
    QWidget window(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(200, 100);
    shapeWindowCorners(&window, 10, false);
    const QRegion cut = window.mask();
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99), QPoint(2, 2)})
        EXPECT_FALSE(cut.contains(corner)) << corner.x() << "," << corner.y();
    for (const QPoint kept : {QPoint(100, 50), QPoint(100, 0), QPoint(0, 50), QPoint(199, 50), QPoint(100, 99)})
        EXPECT_TRUE(cut.contains(kept)) << kept.x() << "," << kept.y();

    // A compositor that came meanwhile: the mask goes, the painted corners show smooth.
    shapeWindowCorners(&window, 10, true);
    EXPECT_TRUE(window.mask().isEmpty());
}

} // namespace
} // namespace tolvik
