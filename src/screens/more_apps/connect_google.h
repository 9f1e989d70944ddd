#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>

class QWidget;

namespace tolvik {

class StateContainer;

// Connects a Google account for Gmail and Calendar through the connection
// state's connectors, then shows `successText` (or "Failed to connect: " and
// the error) in the window's snack bar. True when an account was connected.
[[nodiscard]] QCoro::Task<bool> connectGoogleMailAndCalendar(QWidget* context, StateContainer& container,
                                                             QString successText);

} // namespace tolvik
