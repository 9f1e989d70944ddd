#include "models/documents/document_events.h"

#include "models/documents/document.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

enum class DocumentEventField { absent, text, refused };

// Text or null reads; any other value refuses the whole event.
DocumentEventField documentEventText(const Json& data, const char* key, std::optional<QString>& out)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return DocumentEventField::absent;
    if (!it->is_string())
        return DocumentEventField::refused;
    out = it->get<QString>();
    return DocumentEventField::text;
}

} // namespace

std::optional<DocumentRowSummary> DocumentRowSummary::fromData(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto at = value.find("updated_at");
    if (at == value.end() || !at->is_string())
        return std::nullopt;
    const std::optional<Instant> updatedAt = parseIsoLenient(at->get<QString>());
    if (!updatedAt)
        return std::nullopt;
    DocumentRowSummary summary;
    summary.updatedAt = *updatedAt;
    summary.columns = Json::object();
    summary.columns["updated_at"] = *at;
    for (const char* key : {"title", "status", "visibility"}) {
        if (const auto it = value.find(key); it != value.end() && it->is_string())
            summary.columns[key] = *it;
    }
    // A null is copied so that applying the summary clears the field.
    for (const char* key : {"category", "team_id", "kind", "label", "lifecycle"}) {
        if (const auto it = value.find(key); it != value.end() && (it->is_string() || it->is_null()))
            summary.columns[key] = *it;
    }
    if (const auto it = value.find("is_pinned"); it != value.end() && it->is_boolean())
        summary.columns["is_pinned"] = *it;
    return summary;
}

Document DocumentRowSummary::applyTo(const Document& document) const
{
    Json json = document.toJson();
    for (const auto& [key, column] : columns.items())
        json[key] = column;
    // A column the record refuses (an unknown status, say) leaves the document as it was.
    if (std::optional<Document> applied = Document::tryFromJson(json, document.updatedAt))
        return *std::move(applied);
    return document;
}

bool DocumentChangedEvent::changesLibraryShape() const
{
    return action == QLatin1String("created") || action == QLatin1String("deleted")
           || action == QLatin1String("trashed") || action == QLatin1String("restored")
           || action == QLatin1String("access_changed");
}

std::optional<DocumentChangedEvent> DocumentChangedEvent::fromData(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    std::optional<QString> id;
    std::optional<QString> action;
    std::optional<QString> teamId;
    std::optional<QString> actorId;
    std::optional<QString> updatedAt;
    for (const auto& [key, out] : {std::pair<const char*, std::optional<QString>*>{"document_id", &id},
                                   {"action", &action},
                                   {"team_id", &teamId},
                                   {"actor_id", &actorId},
                                   {"updated_at", &updatedAt}}) {
        if (documentEventText(data, key, *out) == DocumentEventField::refused)
            return std::nullopt;
    }
    if (!id || id->isEmpty() || !action)
        return std::nullopt;
    DocumentChangedEvent event;
    event.documentId = *id;
    event.action = *action;
    event.teamId = teamId;
    event.actorId = actorId;
    if (updatedAt)
        event.updatedAt = parseIsoLenient(*updatedAt);
    if (const auto doc = data.find("doc"); doc != data.end())
        event.doc = DocumentRowSummary::fromData(*doc);
    return event;
}

LibraryChangedEvent LibraryChangedEvent::fromData(const Json& data)
{
    LibraryChangedEvent event;
    if (data.is_object()) {
        if (const auto it = data.find("workspace_id"); it != data.end() && it->is_string())
            event.workspaceId = it->get<QString>();
    }
    return event;
}

QList<DocumentViewer> documentViewersFrom(const Json& data, const QString& selfId)
{
    QList<DocumentViewer> viewers;
    if (!data.is_object())
        return viewers;
    const auto list = data.find("viewers");
    if (list == data.end() || !list->is_array())
        return viewers;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        const auto user = entry.find("user_id");
        if (user == entry.end() || !user->is_string())
            continue;
        const QString userId = user->get<QString>();
        if (userId == selfId)
            continue;
        const auto name = entry.find("display_name");
        viewers.append({userId, name != entry.end() && name->is_string() ? name->get<QString>() : QStringLiteral("Unknown")});
    }
    return viewers;
}

} // namespace tolvik
