#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>

class QWidget;

namespace tolvik {

class StateContainer;

// What "Failed to connect: " is followed by: a Google step's own message, else the failed call's
// sentence (the server's message, the offline sentence or the fallback).
QString googleConnectFailureText(const std::exception_ptr& error);

// What "Failed to disconnect: " is followed by: the error's own text.
QString googleDisconnectFailureText(const std::exception_ptr& error);

// Connects a Google account for Gmail and Calendar through the connection
// state's connectors, then shows `successText` (or "Failed to connect: " and
// the error) in the window's snack bar. True when an account was connected.
[[nodiscard]] QCoro::Task<bool> connectGoogleMailAndCalendar(QWidget* context, StateContainer& container,
                                                             QString successText);

} // namespace tolvik
