#include "widgets/ui/controls/color_dot.h"

#include <QPainter>

namespace tolvik {

ColorDot::ColorDot(int diameter, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), _color(std::move(color))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ColorDot::ColorDot(int diameter, const QColor& color, QWidget* parent)
    : ColorDot(diameter, std::function<QColor()>([color] { return color; }), parent)
{
}

void ColorDot::setColor(std::function<QColor()> color)
{
    _color = std::move(color);
    update();
}

void ColorDot::setColor(const QColor& color)
{
    if (color == this->color())
        return;
    setColor(std::function<QColor()>([color] { return color; }));
}

QColor ColorDot::color() const
{
    return _color ? _color() : QColor();
}

void ColorDot::paintEvent(QPaintEvent*)
{
    const QColor fill = color();
    if (!fill.isValid() || fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
}

} // namespace tolvik
