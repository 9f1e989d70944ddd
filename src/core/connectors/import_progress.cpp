#include "core/connectors/import_progress.h"

namespace tolvik {

std::optional<QList<Json>> applyImportProgress(const QList<Json>& rows, const Json& event)
{
    if (!event.is_object())
        return std::nullopt;
    const auto id = event.find("import_id");
    if (id == event.end() || !id->is_string())
        return std::nullopt;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Json& row = rows[i];
        if (!row.is_object())
            continue;
        const auto rowId = row.find("id");
        if (rowId == row.end() || *rowId != *id)
            continue;
        QList<Json> next = rows;
        Json updated = row;
        for (const char* key : {"status", "import_phase", "files_processed", "file_count", "error_message"}) {
            if (const auto value = event.find(key); value != event.end())
                updated[key] = *value;
        }
        next[i] = std::move(updated);
        return next;
    }
    return std::nullopt;
}

} // namespace tolvik
