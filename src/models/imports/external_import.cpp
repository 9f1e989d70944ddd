#include "models/imports/external_import.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <algorithm>

namespace tolvik {

ExternalImport ExternalImport::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    ExternalImport item;
    const Json* id = JsonRead::field(json, "id");
    if (!id)
        id = JsonRead::field(json, "import_id");
    item.id = id ? displayText(*id) : QString();
    item.sourceType = rj::textOr(json, "source_type", QStringLiteral("github"));
    item.sourceRef = rj::textOr(json, "source_ref", QString());
    item.status = rj::textOr(json, "status", QStringLiteral("pending"));
    item.filesProcessed = rj::wholeNumber(json, "files_processed");
    item.fileCount = rj::wholeNumber(json, "file_count");
    item.errorMessage = rj::optionalText(json, "error_message");
    item.rootEntityId = rj::optionalText(json, "root_entity_id");
    if (const std::optional<QString> synced = rj::optionalText(json, "last_synced_at"))
        item.lastSyncedAt = parseIsoStrict(*synced);
    return item;
}

std::optional<double> ExternalImport::progress() const
{
    if (fileCount < 1)
        return std::nullopt;
    return std::clamp(double(filesProcessed) / double(fileCount), 0.0, 1.0);
}

} // namespace tolvik
