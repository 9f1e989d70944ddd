#pragma once

class QObject;
class QWidget;

namespace tolvik {

// The object as a widget, or null. For filters on the whole application: they see QtWebEngine's
// objects too, built without type information, so the answer comes from the meta-object without
// calling a member of the object (isWidgetType() would).
QWidget* widgetOf(QObject* object);

} // namespace tolvik
