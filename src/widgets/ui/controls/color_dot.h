#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace tolvik {

// A filled circle of a fixed diameter. The colour is read at each paint, so a
// dot that follows the theme needs only a repaint; an invalid colour paints
// nothing but keeps the dot's place in its layout.
class ColorDot : public QWidget
{
public:
    ColorDot(int diameter, std::function<QColor()> color, QWidget* parent = nullptr);
    ColorDot(int diameter, const QColor& color, QWidget* parent = nullptr);

    void setColor(std::function<QColor()> color);
    void setColor(const QColor& color);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> _color;
};

} // namespace tolvik
