#include "models/documents/document.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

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
    if (const Json* metadata = JsonRead::object(value, "metadata"))
        document.metadataDescription = JsonRead::text(*metadata, "description");
    return document;
}

std::optional<QString> Document::processDescription() const
{
    if (!metadataDescription)
        return std::nullopt;
    const QString trimmed = metadataDescription->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace tolvik
