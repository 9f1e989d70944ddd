#pragma once

#include <QWidget>

namespace tolvik {

// The bar on top of a sheet: 36 x 4, radius 4, ink 15, 8 above and 4 below.
class SheetGrabHandle : public QWidget
{
public:
    explicit SheetGrabHandle(QWidget* parent = nullptr);

    static constexpr int kBarWidth = 36;
    static constexpr int kBarHeight = 4;
    static constexpr int kMarginTop = 8;
    static constexpr int kMarginBottom = 4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the bar is drawn, centred horizontally.
    QRectF barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
