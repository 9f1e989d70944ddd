#include "widgets/ui/widget_of.h"

#include <QWidget>

namespace tolvik {

QWidget* widgetOf(QObject* object)
{
    // Out of line in Qt, so no check of ours reads the object's type before Qt says it is a widget.
    QObject* const widget = object ? QWidget::staticMetaObject.cast(object) : nullptr;
    return static_cast<QWidget*>(widget);
}

} // namespace tolvik
