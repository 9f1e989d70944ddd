#include "models/documents/document.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"
#include "utils/time/newest_first.h"

namespace tolvik {

std::optional<Document> Document::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    Document document;
    document.id = JsonRead::text(value, "id").value_or(QString());
    if (document.id.isEmpty())
        return std::nullopt;
    document.title = JsonRead::text(value, "title").value_or(QString());
    document.content = JsonRead::text(value, "content").value_or(QString());
    document.fileName = JsonRead::text(value, "file_name");
    document.fileUrl = JsonRead::text(value, "file_url");
    document.taskId = JsonRead::text(value, "task_id");
    document.kind = JsonRead::text(value, "kind").value_or(QString());
    document.teamId = JsonRead::text(value, "team_id").value_or(QString());
    if (const std::optional<QString> updated = JsonRead::text(value, "updated_at"))
        document.updatedAt = parseIsoLenient(*updated);
    document.archived = JsonRead::boolean(value, "is_archived").value_or(false);
    document.prototypeHtml = JsonRead::text(value, "prototype_html").value_or(QString());
    if (const Json* metadata = JsonRead::object(value, "metadata")) {
        document.metadataDescription = JsonRead::text(*metadata, "description");
        document.contentSubtype = JsonRead::text(*metadata, "content_subtype").value_or(QString());
        document.metadataKind = JsonRead::text(*metadata, "kind").value_or(QString());
        const Json* screenshots = JsonRead::field(*metadata, "screenshots");
        document.hasScreenshots = screenshots && screenshots->is_array() && !screenshots->empty();
    }
    return document;
}

std::optional<QString> Document::processDescription() const
{
    if (!metadataDescription)
        return std::nullopt;
    const QString trimmed = metadataDescription->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QList<Document> workspaceRecentDocuments(const QList<Document>& documents, const QString& teamId, int count)
{
    return newestFirst(
        documents, [&teamId](const Document& document) { return document.teamId == teamId && !document.archived; },
        &Document::updatedAt, count);
}

} // namespace tolvik
