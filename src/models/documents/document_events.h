#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tolvik {

struct Document;

// The changed columns of a document row that came with a "documents.changed" event.
struct DocumentRowSummary
{
    // An object: "updated_at" and the copied columns ("category" and the like may be null,
    // which clears them when applied).
    Json columns;
    Instant updatedAt;

    // None unless `value` is an object whose "updated_at" is a readable time.
    static std::optional<DocumentRowSummary> fromData(const Json& value);
    // The document with these columns laid over it; content, hash and the rest stay.
    Document applyTo(const Document& document) const;

    bool operator==(const DocumentRowSummary&) const = default;
};

// One "documents.changed" entry of the signed-in user's inbox.
struct DocumentChangedEvent
{
    QString action;     // "created", "updated", "deleted", "trashed", "restored", "access_changed", ...
    QString documentId; // never empty
    std::optional<QString> teamId;
    std::optional<Instant> updatedAt; // none when absent or unreadable
    std::optional<QString> actorId;
    std::optional<DocumentRowSummary> doc;

    bool isDeleted() const { return action == QLatin1String("deleted"); }
    // Created, deleted, trashed, restored or access changed: the library's shape moved.
    bool changesLibraryShape() const;

    // None without a document id or an action, or when a field holds another type than its own.
    static std::optional<DocumentChangedEvent> fromData(const Json& data);

    bool operator==(const DocumentChangedEvent&) const = default;
};

// One "library.changed" entry; no workspace id means any workspace.
struct LibraryChangedEvent
{
    std::optional<QString> workspaceId;

    static LibraryChangedEvent fromData(const Json& data);
    bool operator==(const LibraryChangedEvent&) const = default;
};

// Someone else looking at a document right now.
struct DocumentViewer
{
    QString userId;
    QString displayName;
    bool operator==(const DocumentViewer&) const = default;
};

// The viewers of a "doc.viewers" message, in order, without `selfId`; empty unless "viewers" is a list.
QList<DocumentViewer> documentViewersFrom(const Json& data, const QString& selfId);

} // namespace tolvik

Q_DECLARE_METATYPE(tolvik::DocumentChangedEvent)
Q_DECLARE_METATYPE(tolvik::LibraryChangedEvent)
