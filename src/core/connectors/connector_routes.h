#pragma once

#include <QString>

namespace tolvik {

// "/settings/connectors/<encoded connector id>".
QString connectorRoute(const QString& connectorId);

} // namespace tolvik
