#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;

// An action that brings the settings forward on their connectors section and
// opens the connector's page ("/settings/connectors/<encoded id>") in the
// router above `view`.
std::function<void()> connectorPageOpener(StateContainer& state, QWidget* view, const QString& connectorId);

} // namespace tolvik
