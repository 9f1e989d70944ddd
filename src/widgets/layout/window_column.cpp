#include "widgets/layout/window_column.h"

namespace tolvik {

WindowColumn::WindowColumn(double left, QWidget* parent) : QWidget(parent), _left(left) {}

void WindowColumn::setLeft(double left)
{
    if (left == _left)
        return;
    _left = left;
    Q_EMIT leftChanged(left);
}

std::optional<double> WindowColumn::leftOf(const QWidget* widget)
{
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* column = qobject_cast<const WindowColumn*>(w))
            return column->left();
    }
    return std::nullopt;
}

} // namespace tolvik
