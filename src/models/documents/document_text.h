#pragma once

#include "models/documents/document_text_copy.h"
#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// A document's text as a setting holds it (a configured agent's brief).
struct DocumentText final : public DocumentTextCopy
{
    std::optional<QString> documentId;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> contentSha256;
    bool trashed = false;

    // Keys "document_id", "title", "content", "content_sha256", "trashed".
    // Throws RecordFormatError when a text key holds another kind of value.
    static DocumentText fromJson(const Json& json);
    // Absent texts are written as null.
    Json toJson() const;

    std::optional<QString> textDocumentId() const override { return documentId; }
    std::optional<QString> textTitle() const override { return title; }
    std::optional<QString> textContent() const override { return content; }
    std::optional<QString> textContentSha256() const override { return contentSha256; }
    bool textTrashed() const override { return trashed; }

    bool operator==(const DocumentText& other) const
    {
        return documentId == other.documentId && title == other.title && content == other.content
               && contentSha256 == other.contentSha256 && trashed == other.trashed;
    }
};

} // namespace tolvik
