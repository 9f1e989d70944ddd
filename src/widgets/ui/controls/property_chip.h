#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QPainter;

namespace tolvik {

// The chip's minimum height: 28 on desktop-wide windows, 44 below.
int propertyChipMinHeight(const QWidget* widget);
// The chip's text: weight 400 at 12 points.
QFont propertyChipFont();
inline constexpr double kPropertyChipInsetX = 8;
inline constexpr double kPropertyChipInsetY = 4;

// Paints a chip's box: the fill at radiusMd, a 1-point primary ring when
// focused, and a dashed outline when `dashed` is given.
void paintPropertyChip(QPainter& painter, const QRectF& box, const QColor& fill, bool focused,
                       const std::optional<QColor>& dashed = std::nullopt);

// A compact value chip holding child controls in a row.
class PropertyChip : public QWidget
{
public:
    explicit PropertyChip(QWidget* parent = nullptr);

    void addChild(QWidget* child);
    // Absent: ink step 8.
    void setColor(std::optional<QColor> color);
    void setSpacing(int spacing);
    void setFocusedRing(bool focused);
    void setDashedColor(std::optional<QColor> color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QHBoxLayout* _row;
    std::optional<QColor> _color;
    bool _focused = false;
    std::optional<QColor> _dashed;
};

} // namespace tolvik
