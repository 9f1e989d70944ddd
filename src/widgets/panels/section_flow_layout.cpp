#include "widgets/panels/section_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace tolvik {

SectionFlowLayout::SectionFlowLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

SectionFlowLayout::~SectionFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void SectionFlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

QLayoutItem* SectionFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

QSize SectionFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (width > 0 ? _gap : 0);
        height = std::max(height, hint.height());
    }
    return {width, height};
}

QSize SectionFlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : _items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    return size;
}

int SectionFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void SectionFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int SectionFlowLayout::arrange(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    QList<std::pair<QLayoutItem*, QRect>> line;
    auto flush = [&] {
        if (apply)
            for (auto& [item, box] : line)
                item->setGeometry(box.translated(0, (lineHeight - box.height()) / 2));
        line.clear();
    };
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        QSize hint = item->sizeHint();
        hint.setWidth(std::min(hint.width(), std::max(1, rect.width())));
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            flush();
            x = rect.x();
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(x, y), hint)});
        x += hint.width() + _gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    flush();
    return y + lineHeight - rect.y();
}

} // namespace tolvik
