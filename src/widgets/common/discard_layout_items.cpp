#include "widgets/common/discard_layout_items.h"

#include <QLayout>
#include <QWidget>

namespace tolvik {

namespace {

void discardLaidOutWidget(QWidget* widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

void discardLayoutItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            discardLaidOutWidget(widget);
        } else if (QLayout* inner = item->layout()) {
            discardLayoutItems(inner);
        }
        delete item;
    }
}

void discardLayoutWidget(QLayout* layout, QWidget* widget)
{
    layout->removeWidget(widget);
    discardLaidOutWidget(widget);
}

} // namespace tolvik
