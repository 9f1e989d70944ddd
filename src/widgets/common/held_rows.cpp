#include "widgets/common/held_rows.h"

#include "widgets/common/discard_layout_items.h"

#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

HeldRow::HeldRow(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

void HeldRow::hold(QWidget* content)
{
    discardLayoutItems(_column);
    _content = content;
    if (content)
        _column->addWidget(content);
}

QWidget* HeldRowsDelegate::createRow(const QString&, QWidget* parent)
{
    return new HeldRow(parent);
}

void HeldRowsDelegate::bindRow(QWidget* row, const QString& key)
{
    auto* slot = static_cast<HeldRow*>(row);
    QWidget* content = contentFor(key, slot);
    if (content && content->parentWidget() != slot)
        content->setParent(slot);
    slot->hold(content);
}

void HeldRowsDelegate::unbindRow(QWidget* row, const QString&)
{
    static_cast<HeldRow*>(row)->hold(nullptr);
}

int HeldRowsDelegate::measureRow(QWidget* row, const QString&, int) const
{
    QWidget* content = static_cast<HeldRow*>(row)->content();
    return content ? std::max(1, content->sizeHint().height()) : 1;
}

KeyedList* makeContentHighList(QWidget* parent, const QString& objectName, int maxHeight,
                               std::unique_ptr<KeyedListDelegate> delegate)
{
    auto* list = new KeyedList(parent);
    list->setObjectName(objectName);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->setAutoFillBackground(false);
    list->setFixedHeight(0);
    list->setDelegate(std::move(delegate));
    QObject::connect(list, &KeyedList::contentHeightChanged, list, [list, maxHeight](qint64 height) {
        list->setFixedHeight(int(std::min<qint64>(height, maxHeight)));
    });
    return list;
}

} // namespace tolvik
