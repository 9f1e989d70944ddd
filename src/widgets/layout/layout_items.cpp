#include "widgets/layout/layout_items.h"

#include <QLayout>
#include <QWidget>

namespace tolvik {

void clearLayoutLater(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayoutLater(inner);
        }
        delete item;
    }
}

} // namespace tolvik
