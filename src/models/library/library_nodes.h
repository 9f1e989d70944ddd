#pragma once

#include "models/library/library_node.h"

#include <QString>

#include <optional>

namespace tolvik {

// A fixed grouping row of a level: drafts, pages to file, pinned, rooms, meetings, recordings.
class LibrarySectionNode final : public LibraryNode
{
public:
    static constexpr LibraryNodeKind kKind = LibraryNodeKind::section;

    QString id; // "section:" and the section name
    QString section;
    QString title;
    bool hasChildren = true;

    static LibrarySectionNode fromJson(const Json& value);
    Json toJson() const override;

    LibraryNodeKind nodeKind() const override { return kKind; }
    QString nodeType() const override { return QStringLiteral("section"); }
    QString nodeId() const override { return id; }
    QString nodeTitle() const override { return title; }
    bool nodeHasChildren() const override { return hasChildren; }
    bool sameAs(const LibraryNode& other) const override;
    std::shared_ptr<const LibraryNode> clone() const override;
    bool operator==(const LibrarySectionNode&) const = default;
};

// A conversation room whose saved items form a level.
class LibraryRoomNode final : public LibraryNode
{
public:
    static constexpr LibraryNodeKind kKind = LibraryNodeKind::room;

    QString id; // "room:" and the room id
    QString roomId;
    QString title;
    std::optional<QString> roomType;
    std::optional<QString> lastActivityAt; // ISO text as sent
    bool hasChildren = true;
    // The collection holding the room's saved items; none while it has none.
    std::optional<QString> collectionId;

    static LibraryRoomNode fromJson(const Json& value);
    Json toJson() const override;

    LibraryNodeKind nodeKind() const override { return kKind; }
    QString nodeType() const override { return QStringLiteral("room"); }
    QString nodeId() const override { return id; }
    QString nodeTitle() const override { return title; }
    bool nodeHasChildren() const override { return hasChildren; }
    bool sameAs(const LibraryNode& other) const override;
    std::shared_ptr<const LibraryNode> clone() const override;
    bool operator==(const LibraryRoomNode&) const = default;
};

// One item shared in a room (a file, a link, ...) that can be saved as a page. Never expands.
class LibraryRoomItemNode final : public LibraryNode
{
public:
    static constexpr LibraryNodeKind kKind = LibraryNodeKind::roomItem;

    QString id;
    QString roomId;
    QString messageId;
    QString title;
    QString kind = QStringLiteral("file"); // "image", "video", "screen_recording", "audio", "link", "file"
    std::optional<QString> fileName;
    std::optional<QString> mimeType;
    std::optional<qint64> fileSize;
    // A link item's address as sent; for other kinds a fetchable media address, none when refused.
    std::optional<QString> url;
    std::optional<QString> createdAt;
    std::optional<QString> senderId;
    std::optional<QString> senderName;
    std::optional<QString> summary;
    std::optional<QString> analysisStatus;
    std::optional<QString> savedDocumentId; // the page it was saved as

    bool isLink() const { return kind == QLatin1String("link"); }

    static LibraryRoomItemNode fromJson(const Json& value);
    Json toJson() const override;

    LibraryNodeKind nodeKind() const override { return kKind; }
    QString nodeType() const override { return QStringLiteral("room_item"); }
    QString nodeId() const override { return id; }
    QString nodeTitle() const override { return title; }
    bool nodeHasChildren() const override { return false; }
    bool sameAs(const LibraryNode& other) const override;
    std::shared_ptr<const LibraryNode> clone() const override;
    bool operator==(const LibraryRoomItemNode&) const = default;
};

// One recorded or captured meeting. Never expands.
class LibraryMeetingNode final : public LibraryNode
{
public:
    static constexpr LibraryNodeKind kKind = LibraryNodeKind::meeting;

    QString id; // "meeting:" and the session key
    QString title;
    QString source = QStringLiteral("tolvik");
    std::optional<QString> sessionId;
    std::optional<QString> roomId;
    std::optional<QString> captureApp;
    std::optional<QString> teamId;
    std::optional<QString> workspaceName;
    std::optional<QString> startedAt;
    std::optional<QString> endedAt;
    std::optional<qint64> durationSeconds; // whole seconds only
    std::optional<QString> transcriptDocId;
    std::optional<QString> notesDocId;
    std::optional<QString> analysisStatus;
    bool canDeleteForEveryone = false;

    // "meeting:" and the session id.
    static QString nodeIdOf(const QString& sessionId);
    // The id without its leading "meeting:", else the id unchanged.
    QString sessionPk() const;

    static LibraryMeetingNode fromJson(const Json& value);
    Json toJson() const override;

    LibraryNodeKind nodeKind() const override { return kKind; }
    QString nodeType() const override { return QStringLiteral("meeting"); }
    QString nodeId() const override { return id; }
    QString nodeTitle() const override { return title; }
    bool nodeHasChildren() const override { return false; }
    bool sameAs(const LibraryNode& other) const override;
    std::shared_ptr<const LibraryNode> clone() const override;
    bool operator==(const LibraryMeetingNode&) const = default;
};

} // namespace tolvik
