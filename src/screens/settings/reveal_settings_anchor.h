#pragma once

#include <QString>

class QWidget;

namespace tolvik {

class StateContainer;

// When the settings route asked for `anchor`, takes the request and scrolls
// `target` into view once it is laid out. Answers whether it was asked for.
bool revealSettingsAnchor(StateContainer& state, QWidget* target, const QString& anchor);

} // namespace tolvik
