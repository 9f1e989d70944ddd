#pragma once

#include "utils/json/json.h"

#include <QList>

#include <optional>

namespace tolvik {

// Applies an "import.progress" event to import rows: when the event's
// "import_id" names a row's "id", a new list whose copy of that row takes the
// event's "status", "import_phase", "files_processed", "file_count" and
// "error_message" where the event has them; none when no row is named.
std::optional<QList<Json>> applyImportProgress(const QList<Json>& rows, const Json& event);

} // namespace tolvik
