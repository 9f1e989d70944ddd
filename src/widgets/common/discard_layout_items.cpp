#include "widgets/common/discard_layout_items.h"

#include <QLayout>
#include <QWidget>

namespace tolvik {

void discardLayoutItems(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            discardLayoutItems(inner);
        }
        delete item;
    }
}

} // namespace tolvik
