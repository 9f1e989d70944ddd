#include "widgets/ui/wrap_row.h"

#include <algorithm>

namespace tolvik {

WrapRow::WrapRow(int gap, QWidget* parent) : QWidget(parent), _gap(gap) {}

void WrapRow::add(QWidget* child)
{
    child->setParent(this);
    _children.append(child);
    updateGeometry();
}

void WrapRow::relayout()
{
    updateGeometry();
    place(width(), true);
}

QSize WrapRow::sizeHint() const
{
    int width = 0;
    for (QWidget* child : _children)
        width += child->sizeHint().width() + (width > 0 ? _gap : 0);
    return {width, place(std::max(width, 1), false)};
}

void WrapRow::resizeEvent(QResizeEvent*)
{
    place(width(), true);
}

int WrapRow::place(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QWidget* child : _children) {
        const QSize size = child->sizeHint();
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        if (apply)
            child->setGeometry(x, y, size.width(), size.height());
        x += size.width() + _gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return _children.isEmpty() ? 0 : y + lineHeight;
}

} // namespace tolvik
