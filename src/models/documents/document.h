#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// A document as the documents feature hands it to others; only what they use
// so far.
struct Document
{
    QString id;
    QString title;
    QString content; // Markdown
    // An imported file's name and address; none for pages written in the app.
    std::optional<QString> fileName;
    std::optional<QString> fileUrl;
    // The task the document is attached to, if any.
    std::optional<QString> taskId;
    // The page's kind ("process", ...); empty when the server gave none.
    QString kind;
    // The text under metadata "description", when it is text.
    std::optional<QString> metadataDescription;

    bool isProcess() const { return kind == QLatin1String("process"); }
    // The trimmed metadata description; none when blank or not text.
    std::optional<QString> processDescription() const;

    // The server form; none when it is not an object or has no id.
    static std::optional<Document> fromJson(const Json& value);
    bool operator==(const Document&) const = default;
};

} // namespace tolvik
