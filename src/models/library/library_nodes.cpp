#include "models/library/library_nodes.h"

#include "models/chat/media/chat_media_url.h"
#include "models/common/record_json.h"
#include "models/library/library_doc_node.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/json/json_writer.h"

namespace tolvik {

namespace {

// "id" as text whatever its type: a number keeps its printed form.
QString libraryNodeIdText(const Json& value)
{
    const Json* id = JsonRead::field(value, "id");
    if (!id)
        return {};
    return id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString::fromStdString(id->dump());
}

QString libraryNodeText(const Json& value, std::string_view key, const QString& fallback = {})
{
    return JsonRead::text(value, key).value_or(fallback);
}

template<typename N>
bool libraryNodeSame(const N& self, const LibraryNode& other)
{
    const auto* typed = other.nodeKind() == N::kKind ? static_cast<const N*>(&other) : nullptr;
    return typed && *typed == self;
}

const QString kMeetingPrefix = QStringLiteral("meeting:");

} // namespace

void LibraryNode::writeJson(JsonWriter& out) const
{
    out.value(toJson());
}

LibraryNodeRef LibraryNode::fromJson(const Json& value)
{
    const std::optional<QString> node = JsonRead::text(value, "node");
    if (node == QLatin1String("section"))
        return LibraryNodeRef(LibrarySectionNode::fromJson(value));
    if (node == QLatin1String("room"))
        return LibraryNodeRef(LibraryRoomNode::fromJson(value));
    if (node == QLatin1String("room_item"))
        return LibraryNodeRef(LibraryRoomItemNode::fromJson(value));
    if (node == QLatin1String("meeting"))
        return LibraryNodeRef(LibraryMeetingNode::fromJson(value));
    return LibraryNodeRef(LibraryDocNode::fromJson(value));
}

LibrarySectionNode LibrarySectionNode::fromJson(const Json& value)
{
    LibrarySectionNode node;
    node.id = libraryNodeIdText(value);
    node.section = libraryNodeText(value, "section");
    node.title = libraryNodeText(value, "title");
    // These two sections are lists of their own views, never opened in the tree.
    const bool listView = node.section == QLatin1String("meetings") || node.section == QLatin1String("recordings");
    node.hasChildren = JsonRead::boolean(value, "has_children") != false && !listView;
    return node;
}

Json LibrarySectionNode::toJson() const
{
    Json json = Json::object();
    json["node"] = "section";
    json["id"] = id.toStdString();
    json["section"] = section.toStdString();
    json["title"] = title.toStdString();
    json["has_children"] = hasChildren;
    return json;
}

bool LibrarySectionNode::sameAs(const LibraryNode& other) const
{
    return libraryNodeSame(*this, other);
}

std::shared_ptr<const LibraryNode> LibrarySectionNode::clone() const
{
    return std::make_shared<const LibrarySectionNode>(*this);
}

LibraryRoomNode LibraryRoomNode::fromJson(const Json& value)
{
    LibraryRoomNode node;
    node.id = libraryNodeIdText(value);
    node.roomId = libraryNodeText(value, "room_id");
    node.title = libraryNodeText(value, "title");
    node.roomType = JsonRead::text(value, "room_type");
    node.lastActivityAt = JsonRead::text(value, "last_activity_at");
    node.hasChildren = JsonRead::boolean(value, "has_children") != false;
    node.collectionId = JsonRead::text(value, "collection_id");
    return node;
}

Json LibraryRoomNode::toJson() const
{
    using record_json::textOrNull;
    Json json = Json::object();
    json["node"] = "room";
    json["id"] = id.toStdString();
    json["room_id"] = roomId.toStdString();
    json["title"] = title.toStdString();
    json["room_type"] = textOrNull(roomType);
    json["last_activity_at"] = textOrNull(lastActivityAt);
    json["has_children"] = hasChildren;
    json["collection_id"] = textOrNull(collectionId);
    return json;
}

bool LibraryRoomNode::sameAs(const LibraryNode& other) const
{
    return libraryNodeSame(*this, other);
}

std::shared_ptr<const LibraryNode> LibraryRoomNode::clone() const
{
    return std::make_shared<const LibraryRoomNode>(*this);
}

LibraryRoomItemNode LibraryRoomItemNode::fromJson(const Json& value)
{
    LibraryRoomItemNode node;
    node.id = libraryNodeIdText(value);
    node.roomId = libraryNodeText(value, "room_id");
    node.messageId = libraryNodeText(value, "message_id");
    node.title = libraryNodeText(value, "title");
    node.kind = libraryNodeText(value, "kind", QStringLiteral("file"));
    node.fileName = JsonRead::text(value, "file_name");
    node.mimeType = JsonRead::text(value, "mime_type");
    node.fileSize = JsonRead::truncatedInteger(value, "file_size");
    if (node.isLink()) {
        node.url = JsonRead::text(value, "url");
    } else if (const Json* url = JsonRead::field(value, "url")) {
        // Outside input: only an address the chat media rules accept is ever fetched.
        node.url = receivedMediaUrl(*url);
    }
    node.createdAt = JsonRead::text(value, "created_at");
    node.senderId = JsonRead::text(value, "sender_id");
    node.senderName = JsonRead::text(value, "sender_name");
    node.summary = JsonRead::text(value, "summary");
    node.analysisStatus = JsonRead::text(value, "analysis_status");
    node.savedDocumentId = JsonRead::text(value, "saved_document_id");
    return node;
}

Json LibraryRoomItemNode::toJson() const
{
    using record_json::textOrNull;
    Json json = Json::object();
    json["node"] = "room_item";
    json["id"] = id.toStdString();
    json["room_id"] = roomId.toStdString();
    json["message_id"] = messageId.toStdString();
    json["title"] = title.toStdString();
    json["kind"] = kind.toStdString();
    json["file_name"] = textOrNull(fileName);
    json["mime_type"] = textOrNull(mimeType);
    json["file_size"] = fileSize ? Json(*fileSize) : Json();
    json["url"] = textOrNull(url);
    json["created_at"] = textOrNull(createdAt);
    json["sender_id"] = textOrNull(senderId);
    json["sender_name"] = textOrNull(senderName);
    json["summary"] = textOrNull(summary);
    json["analysis_status"] = textOrNull(analysisStatus);
    json["saved_document_id"] = textOrNull(savedDocumentId);
    return json;
}

bool LibraryRoomItemNode::sameAs(const LibraryNode& other) const
{
    return libraryNodeSame(*this, other);
}

std::shared_ptr<const LibraryNode> LibraryRoomItemNode::clone() const
{
    return std::make_shared<const LibraryRoomItemNode>(*this);
}

QString LibraryMeetingNode::nodeIdOf(const QString& sessionId)
{
    return kMeetingPrefix + sessionId;
}

QString LibraryMeetingNode::sessionPk() const
{
    return id.startsWith(kMeetingPrefix) ? id.mid(kMeetingPrefix.size()) : id;
}

LibraryMeetingNode LibraryMeetingNode::fromJson(const Json& value)
{
    LibraryMeetingNode node;
    node.id = libraryNodeIdText(value);
    node.title = libraryNodeText(value, "title");
    node.source = libraryNodeText(value, "source", QStringLiteral("tolvik"));
    node.sessionId = JsonRead::text(value, "session_id");
    node.roomId = JsonRead::text(value, "room_id");
    node.captureApp = JsonRead::text(value, "capture_app");
    node.teamId = JsonRead::text(value, "team_id");
    node.workspaceName = JsonRead::text(value, "workspace_name");
    node.startedAt = JsonRead::text(value, "started_at");
    node.endedAt = JsonRead::text(value, "ended_at");
    // Whole seconds only: a fraction is not a duration this row shows.
    node.durationSeconds = JsonRead::integer(value, "duration_seconds");
    node.transcriptDocId = JsonRead::text(value, "transcript_doc_id");
    node.notesDocId = JsonRead::text(value, "notes_doc_id");
    node.analysisStatus = JsonRead::text(value, "analysis_status");
    node.canDeleteForEveryone = JsonRead::boolean(value, "can_delete_for_everyone") == true;
    return node;
}

Json LibraryMeetingNode::toJson() const
{
    using record_json::textOrNull;
    Json json = Json::object();
    json["node"] = "meeting";
    json["id"] = id.toStdString();
    json["title"] = title.toStdString();
    json["source"] = source.toStdString();
    json["session_id"] = textOrNull(sessionId);
    json["room_id"] = textOrNull(roomId);
    json["capture_app"] = textOrNull(captureApp);
    json["team_id"] = textOrNull(teamId);
    json["workspace_name"] = textOrNull(workspaceName);
    json["started_at"] = textOrNull(startedAt);
    json["ended_at"] = textOrNull(endedAt);
    json["duration_seconds"] = durationSeconds ? Json(*durationSeconds) : Json();
    json["transcript_doc_id"] = textOrNull(transcriptDocId);
    json["notes_doc_id"] = textOrNull(notesDocId);
    json["analysis_status"] = textOrNull(analysisStatus);
    json["can_delete_for_everyone"] = canDeleteForEveryone;
    json["has_children"] = false;
    return json;
}

bool LibraryMeetingNode::sameAs(const LibraryNode& other) const
{
    return libraryNodeSame(*this, other);
}

std::shared_ptr<const LibraryNode> LibraryMeetingNode::clone() const
{
    return std::make_shared<const LibraryMeetingNode>(*this);
}

} // namespace tolvik
