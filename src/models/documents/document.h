#pragma once

#include "utils/json/json.h"

#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

enum class DocumentType { markdown, imported, linked };
enum class DocumentStatus { draft, published, archived };
enum class DocumentVisibility { team, private_ };

// Wire values, and the readers that fall back to the first member for any text
// they do not know (letter case matters).
QString documentTypeWire(DocumentType type);
DocumentType documentTypeFromString(const QString& text);
QString documentStatusWire(DocumentStatus status);
DocumentStatus documentStatusFromString(const QString& text);
QString documentVisibilityWire(DocumentVisibility visibility);
DocumentVisibility documentVisibilityFromString(const QString& text);

// The outside page a document mirrors, so edits can be written back to it.
struct VendorPage
{
    QString vendor = QStringLiteral("notion");
    QString pageId; // trimmed, never empty
    std::optional<QString> url;

    // From metadata "vendor_page": a map whose "vendor" is "notion" and whose
    // "page_id" is non-blank text; anything else gives none.
    static std::optional<VendorPage> fromMetadata(const Json& value);
    bool operator==(const VendorPage&) const = default;
};

// One document or library page as the backend describes it. A value: a change
// makes a new record (copyWith).
struct Document
{
    QString id;
    QString title = QStringLiteral("Untitled");
    std::optional<QString> content; // Markdown
    DocumentType type = DocumentType::markdown;
    QString createdBy;
    std::optional<QString> userId;
    Instant createdAt;
    Instant updatedAt;
    // A received document address only (a web URL with a host or a clean stored path).
    std::optional<QString> fileUrl;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    std::optional<QString> mimeType;
    std::optional<QString> externalUrl;
    qint64 characterCount = 0;
    DocumentStatus status = DocumentStatus::draft;
    std::optional<QString> category;
    std::optional<QString> teamId;
    bool isPublic = false;
    DocumentVisibility visibility = DocumentVisibility::team;
    bool isPinned = false;
    std::optional<Instant> lastAccessed;
    // The server's digest of the content: the base the next content save sends.
    std::optional<QString> contentSha256;
    Json metadata = Json::object(); // always an object
    std::optional<QString> prototypeHtml;
    std::optional<QString> sourceDocumentId;
    std::optional<QString> kind;      // the library kind, as sent
    std::optional<QString> label;     // cleaned of runs of white space
    std::optional<QString> lifecycle; // the stored lifecycle, as sent
    // The task the document is attached to ("task_id"), written back only when set.
    std::optional<QString> taskId;

    // Throws (RecordFormatError) on a missing id, a wrong-typed text or number
    // field, or a date the ISO reader refuses; see the source for the lenient keys.
    // A missing creation or change time reads as `now`.
    static Document fromJson(const Json& value, Instant now);
    // The same, none instead of the failure (lists that skip unreadable rows).
    static std::optional<Document> tryFromJson(const Json& value, Instant now);
    Json toJson() const;

    // Only title and content change; another content drops the content hash.
    Document copyWith(std::optional<QString> newTitle, std::optional<QString> newContent = std::nullopt) const;

    QString fileExtension() const;
    bool isProcess() const { return kind == QLatin1String("process"); }
    bool isCollection() const { return kind == QLatin1String("collection"); }
    bool isArchived() const { return status == DocumentStatus::archived; }
    std::optional<QString> role() const;
    bool isBrowserQaReport() const;
    bool hasQaEvidence() const;
    bool isPrototype() const;
    // The trimmed metadata description; none when blank or not text.
    std::optional<QString> processDescription() const;
    bool isClaudeSession() const;
    bool isClaudeSessionRaw() const;
    bool hasRawTranscript() const;
    QString sessionClient() const;
    bool isSessionToolLog() const;
    std::optional<VendorPage> vendorPage() const;

    bool operator==(const Document&) const = default;
};

// The workspace's documents that are not archived, most recently changed
// first, at most `count`.
QList<Document> workspaceRecentDocuments(const QList<Document>& documents, const QString& teamId, int count);

} // namespace tolvik
