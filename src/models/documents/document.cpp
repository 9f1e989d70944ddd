#include "models/documents/document.h"

#include "core/documents/document_kinds.h"
#include "core/documents/received_document_address.h"
#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <array>
#include <utility>

namespace tolvik {

namespace {

constexpr const char* kDocumentRecord = "Document";

template <typename E, std::size_t N>
E documentEnumFrom(const std::array<std::pair<E, const char*>, N>& members, const QString& text)
{
    for (const auto& [member, wire] : members) {
        if (text == QLatin1String(wire))
            return member;
    }
    return members.front().first;
}

template <typename E, std::size_t N>
QString documentEnumWire(const std::array<std::pair<E, const char*>, N>& members, E value)
{
    for (const auto& [member, wire] : members) {
        if (member == value)
            return QString::fromLatin1(wire);
    }
    return QString::fromLatin1(members.front().second);
}

constexpr std::array<std::pair<DocumentType, const char*>, 3> kDocumentTypes{
    {{DocumentType::markdown, "markdown"}, {DocumentType::imported, "imported"}, {DocumentType::linked, "linked"}}};
constexpr std::array<std::pair<DocumentStatus, const char*>, 3> kDocumentStatuses{{{DocumentStatus::draft, "draft"},
                                                                                   {DocumentStatus::published, "published"},
                                                                                   {DocumentStatus::archived, "archived"}}};
constexpr std::array<std::pair<DocumentVisibility, const char*>, 2> kDocumentVisibilities{
    {{DocumentVisibility::team, "team"}, {DocumentVisibility::private_, "private"}}};

std::optional<QString> documentText(const Json& json, std::string_view key)
{
    return record_json::optionalText(json, key, kDocumentRecord);
}

std::optional<qint64> documentInteger(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        record_json::throwWrongKind(kDocumentRecord, key);
    return JsonRead::integer(*value);
}

std::optional<Instant> documentTime(const Json& json, std::string_view key)
{
    const std::optional<QString> text = documentText(json, key);
    if (!text)
        return std::nullopt;
    const std::optional<Instant> time = parseIsoLenient(*text);
    if (!time)
        throw RecordFormatError(QStringLiteral("Document: \"%1\" is not a date-time")
                                    .arg(QString::fromLatin1(key.data(), qsizetype(key.size())))
                                    .toStdString());
    return time;
}

// A flag as older writers sent it: true, a non-zero integer, "true" in any case or "1".
bool documentLenientFlag(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer())
        return value->is_number_unsigned() ? value->get<quint64>() != 0 : value->get<qint64>() != 0;
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get<std::string>());
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
    }
    return false;
}

const Json* documentSession(const Json& metadata)
{
    return JsonRead::object(metadata, "session");
}

Json documentTextJson(const std::optional<QString>& text)
{
    return record_json::textOrNull(text);
}

} // namespace

QString documentTypeWire(DocumentType type)
{
    return documentEnumWire(kDocumentTypes, type);
}
DocumentType documentTypeFromString(const QString& text)
{
    return documentEnumFrom(kDocumentTypes, text);
}
QString documentStatusWire(DocumentStatus status)
{
    return documentEnumWire(kDocumentStatuses, status);
}
DocumentStatus documentStatusFromString(const QString& text)
{
    return documentEnumFrom(kDocumentStatuses, text);
}
QString documentVisibilityWire(DocumentVisibility visibility)
{
    return documentEnumWire(kDocumentVisibilities, visibility);
}
DocumentVisibility documentVisibilityFromString(const QString& text)
{
    return documentEnumFrom(kDocumentVisibilities, text);
}

std::optional<VendorPage> VendorPage::fromMetadata(const Json& value)
{
    if (!value.is_object() || JsonRead::text(value, "vendor") != QLatin1String("notion"))
        return std::nullopt;
    const QString pageId = JsonRead::text(value, "page_id").value_or(QString()).trimmed();
    if (pageId.isEmpty())
        return std::nullopt;
    VendorPage page;
    page.pageId = pageId;
    if (const std::optional<QString> url = JsonRead::text(value, "url"); url && !url->trimmed().isEmpty())
        page.url = url;
    return page;
}

Document Document::fromJson(const Json& value, Instant now)
{
    const Json& json = record_json::requireObject(value);
    Document document;
    const Json* id = JsonRead::field(json, "id");
    // An empty id names no document anyone can open or save.
    if (!id || !id->is_string() || id->get_ref<const std::string&>().empty())
        throw RecordFormatError("Document: \"id\" must be non-empty text");
    document.id = QString::fromStdString(id->get<std::string>());
    document.title = documentText(json, "title").value_or(QStringLiteral("Untitled"));
    document.content = documentText(json, "content");
    document.type = documentTypeFromString(documentText(json, "type").value_or(QStringLiteral("note")));
    document.userId = documentText(json, "user_id");
    document.createdBy = documentText(json, "created_by").value_or(document.userId.value_or(QString()));
    const std::optional<Instant> createdAt = documentTime(json, "created_at");
    const std::optional<Instant> updatedAt = documentTime(json, "updated_at");
    document.createdAt = createdAt.value_or(now);
    document.updatedAt = updatedAt.value_or(now);
    if (const std::optional<QString> url = JsonRead::text(json, "file_url"))
        document.fileUrl = receivedDocumentAddress(*url);
    document.fileName = documentText(json, "file_name");
    document.fileSize = documentInteger(json, "file_size");
    document.mimeType = documentText(json, "mime_type");
    document.externalUrl = documentText(json, "external_url");
    document.characterCount = documentInteger(json, "character_count").value_or(0);
    document.status = documentStatusFromString(documentText(json, "status").value_or(QStringLiteral("draft")));
    document.category = documentText(json, "category");
    document.teamId = documentText(json, "team_id");
    document.isPublic = documentLenientFlag(json, "is_public");
    document.visibility = documentVisibilityFromString(documentText(json, "visibility").value_or(QStringLiteral("team")));
    document.isPinned = documentLenientFlag(json, "is_pinned");
    document.lastAccessed = documentTime(json, "last_accessed");
    document.contentSha256 = documentText(json, "content_sha256");
    if (const Json* metadata = JsonRead::object(json, "metadata"))
        document.metadata = *metadata;
    document.prototypeHtml = documentText(json, "prototype_html");
    document.sourceDocumentId = documentText(json, "source_document_id");
    document.kind = documentText(json, "kind");
    document.label = DocumentKinds::cleanLabel(documentText(json, "label"));
    document.lifecycle = documentText(json, "lifecycle");
    // Older rows mark an archived page with a flag instead of the status.
    if (JsonRead::boolean(json, "is_archived").value_or(false))
        document.status = DocumentStatus::archived;
    document.taskId = JsonRead::text(json, "task_id");
    return document;
}

std::optional<Document> Document::tryFromJson(const Json& value, Instant now)
{
    try {
        return fromJson(value, now);
    } catch (const RecordFormatError&) {
        return std::nullopt;
    }
}

Json Document::toJson() const
{
    Json json = Json::object();
    // The keys are distinct by construction: append without the map's linear look-up (a long
    // list of documents is written at once for the cache).
    auto& fields = static_cast<Json::object_t::Container&>(json.get_ref<Json::object_t&>());
    fields.reserve(29);
    const auto put = [&fields](const char* key, Json value) { fields.emplace_back(key, std::move(value)); };
    put("id", id.toStdString());
    put("title", title.toStdString());
    put("content", documentTextJson(content));
    put("type", documentTypeWire(type).toStdString());
    put("created_by", createdBy.toStdString());
    put("user_id", documentTextJson(userId));
    put("created_at", formatWireTime(createdAt).toStdString());
    put("updated_at", formatWireTime(updatedAt).toStdString());
    put("file_url", documentTextJson(fileUrl));
    put("file_name", documentTextJson(fileName));
    put("file_size", fileSize ? Json(*fileSize) : Json());
    put("mime_type", documentTextJson(mimeType));
    put("external_url", documentTextJson(externalUrl));
    put("character_count", characterCount);
    put("status", documentStatusWire(status).toStdString());
    put("category", documentTextJson(category));
    put("team_id", documentTextJson(teamId));
    put("is_public", isPublic);
    put("visibility", documentVisibilityWire(visibility).toStdString());
    put("is_pinned", isPinned);
    put("last_accessed", lastAccessed ? Json(formatWireTime(*lastAccessed).toStdString()) : Json());
    put("metadata", metadata);
    put("prototype_html", documentTextJson(prototypeHtml));
    put("source_document_id", documentTextJson(sourceDocumentId));
    put("content_sha256", documentTextJson(contentSha256));
    put("kind", documentTextJson(kind));
    put("label", documentTextJson(label));
    put("lifecycle", documentTextJson(lifecycle));
    if (taskId)
        put("task_id", taskId->toStdString());
    return json;
}

Document Document::copyWith(std::optional<QString> newTitle, std::optional<QString> newContent) const
{
    Document copy = *this;
    if (newTitle)
        copy.title = *std::move(newTitle);
    if (newContent) {
        if (newContent != content)
            copy.contentSha256.reset();
        copy.content = *std::move(newContent);
    }
    return copy;
}

QString Document::fileExtension() const
{
    if (!fileName)
        return QString();
    const qsizetype dot = fileName->lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName->mid(dot + 1).toLower();
}

std::optional<QString> Document::role() const
{
    return JsonRead::text(metadata, "role");
}

bool Document::isBrowserQaReport() const
{
    return JsonRead::text(metadata, "kind") == QLatin1String("browser_qa_report");
}

bool Document::hasQaEvidence() const
{
    const Json* screenshots = JsonRead::field(metadata, "screenshots");
    return isBrowserQaReport() && screenshots && screenshots->is_array() && !screenshots->empty();
}

bool Document::isPrototype() const
{
    return JsonRead::text(metadata, "content_subtype") == QLatin1String("prototype");
}

std::optional<QString> Document::processDescription() const
{
    const QString trimmed = JsonRead::text(metadata, "description").value_or(QString()).trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

bool Document::isClaudeSession() const
{
    return JsonRead::text(metadata, "kind") == QLatin1String("claude_session");
}

bool Document::isClaudeSessionRaw() const
{
    return JsonRead::text(metadata, "kind") == QLatin1String("claude_session_raw");
}

bool Document::hasRawTranscript() const
{
    const Json* raw = JsonRead::object(metadata, "raw_transcript");
    return isClaudeSessionRaw() || (raw && JsonRead::field(*raw, "document_id"));
}

QString Document::sessionClient() const
{
    const Json* session = documentSession(metadata);
    const QString client = session ? JsonRead::text(*session, "client").value_or(QString()).trimmed() : QString();
    return client.isEmpty() ? QStringLiteral("Claude Code") : client;
}

bool Document::isSessionToolLog() const
{
    const Json* session = documentSession(metadata);
    return session && JsonRead::text(*session, "capture") == QLatin1String("tool_log");
}

std::optional<VendorPage> Document::vendorPage() const
{
    const Json* page = JsonRead::field(metadata, "vendor_page");
    return page ? VendorPage::fromMetadata(*page) : std::nullopt;
}

QList<Document> workspaceRecentDocuments(const QList<Document>& documents, const QString& teamId, int count)
{
    QList<Document> kept;
    for (const Document& document : documents) {
        if (document.teamId == teamId && !document.isArchived())
            kept.append(document);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Document& a, const Document& b) { return a.updatedAt > b.updatedAt; });
    if (count >= 0 && kept.size() > count)
        kept.resize(count);
    return kept;
}

} // namespace tolvik
