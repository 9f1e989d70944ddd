#pragma once

#include <QString>

namespace tolvik {

// Drops a "TASK_", "SUB_", "DOC_" or "PARA_" prefix (any letter case) when
// what follows it is a UUID, giving that UUID in lower case; any other id comes back unchanged.
QString normalizeEntityId(const QString& id);

} // namespace tolvik
