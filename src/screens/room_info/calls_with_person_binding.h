#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;

// The info panel's "Calls and meetings" of a one-to-one conversation: the section, filled from the
// first page of the whole call history (read past the history store, once, without a limit of its
// own). None while signed out.
QWidget* buildCallsWithPersonSection(StateContainer& state, const QString& userId,
                                     const std::function<void(const QString& roomId)>& openRoom, QWidget* parent);

} // namespace tolvik
