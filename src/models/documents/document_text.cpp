#include "models/documents/document_text.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"

namespace tolvik {

DocumentText DocumentText::fromJson(const Json& json)
{
    DocumentText text;
    text.documentId = record_json::optionalText(json, "document_id", "DocumentText");
    text.title = record_json::optionalText(json, "title", "DocumentText");
    text.content = record_json::optionalText(json, "content", "DocumentText");
    text.contentSha256 = record_json::optionalText(json, "content_sha256", "DocumentText");
    text.trashed = record_json::trueOnly(json, "trashed");
    return text;
}

Json DocumentText::toJson() const
{
    using record_json::textOrNull;
    return Json{{"document_id", textOrNull(documentId)},
                {"title", textOrNull(title)},
                {"content", textOrNull(content)},
                {"content_sha256", textOrNull(contentSha256)},
                {"trashed", trashed}};
}

} // namespace tolvik
