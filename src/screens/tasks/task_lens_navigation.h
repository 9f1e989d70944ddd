#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

// Takes the window to a location ("/tasks/boards/release").
using TaskNavigate = std::function<void(const QString& location)>;

// Goes through the router above `view` at each call; nothing once `view` is gone or outside one.
TaskNavigate routerNavigateFrom(QWidget* view);

// The path (without query) of the route `view` is shown in; "/tasks" outside a router.
QString taskChromePath(const QWidget* view);

} // namespace tolvik
