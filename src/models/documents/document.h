#pragma once

#include "utils/json/json_fwd.h"

#include "utils/time/instant.h"

#include <QList>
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
    QString teamId;
    std::optional<Instant> updatedAt;
    bool archived = false; // "is_archived" true
    // The page a prototype document renders; empty for other documents.
    QString prototypeHtml;
    // Metadata "content_subtype" and "kind" when they are text; empty otherwise.
    QString contentSubtype;
    QString metadataKind;
    // Metadata "screenshots" is a non-empty list.
    bool hasScreenshots = false;

    bool isProcess() const { return kind == QLatin1String("process"); }
    // The trimmed metadata description; none when blank or not text.
    std::optional<QString> processDescription() const;
    bool isPrototype() const { return contentSubtype == QLatin1String("prototype"); }
    bool isBrowserQaReport() const { return metadataKind == QLatin1String("browser_qa_report"); }
    bool hasQaEvidence() const { return isBrowserQaReport() && hasScreenshots; }

    // The server form; none when it is not an object or has no id.
    static std::optional<Document> fromJson(const Json& value);
    bool operator==(const Document&) const = default;
};

// The workspace's documents that are not archived, most recently changed
// first (documents without a change time last, in list order), at most `count`.
QList<Document> workspaceRecentDocuments(const QList<Document>& documents, const QString& teamId, int count);

} // namespace tolvik
