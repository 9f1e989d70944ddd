#include "models/library/library_doc_node.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/json/json_writer.h"
#include "utils/time/iso_time.h"

namespace tolvik {

LibraryDocNode LibraryDocNode::fromJson(const Json& value)
{
    LibraryDocNode node;
    if (const Json* id = JsonRead::field(value, "id"))
        node.id = id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString::fromStdString(id->dump());
    node.title = JsonRead::text(value, "title").value_or(QString());
    if (std::optional<QString> kind = JsonRead::text(value, "kind"); DocumentKinds::isKind(kind))
        node.kind = std::move(kind);
    if (std::optional<QString> role = JsonRead::text(value, "role"); DocumentKinds::isRole(role))
        node.role = std::move(role);
    node.label = DocumentKinds::cleanLabel(JsonRead::text(value, "label"));
    // In tree rows a stored lifecycle name wins, even for a source kind.
    const std::optional<Lifecycle> stored = lifecycleFromName(JsonRead::text(value, "lifecycle").value_or(QString()));
    node.lifecycle = stored ? *stored : DocumentKinds::lifecycleOf(node.kind, std::nullopt);
    node.status = documentStatusFromString(JsonRead::text(value, "status").value_or(QStringLiteral("draft")));
    node.visibility = JsonRead::text(value, "visibility") == QLatin1String("private") ? DocumentVisibility::private_
                                                                                      : DocumentVisibility::team;
    node.teamId = JsonRead::text(value, "team_id");
    node.ownerId = JsonRead::text(value, "owner_id");
    node.updatedAt = JsonRead::text(value, "updated_at");
    node.hasChildren = JsonRead::boolean(value, "has_children") == true;
    node.isPinned = JsonRead::boolean(value, "is_pinned") == true;
    node.deletedAt = JsonRead::text(value, "deleted_at");
    node.groupId = JsonRead::text(value, "group_id");
    node.groupName = JsonRead::text(value, "group_name");
    if (const std::optional<QString> level = JsonRead::text(value, "access_level"))
        node.accessLevel = documentAccessLevelTryParse(*level);
    node.accessGroups = JsonRead::stringList(value, "access_groups");
    if (const Json* hidden = JsonRead::field(value, "access_groups_hidden")) {
        const std::optional<qint64> count = JsonRead::truncatedInteger(*hidden);
        if (!hidden->is_number() || !count)
            record_json::throwWrongKind("LibraryDocNode", "access_groups_hidden");
        node.accessGroupsHidden = *count;
    }
    node.locked = JsonRead::boolean(value, "locked") == true;
    if (node.locked)
        node.ownerName = JsonRead::text(value, "owner_name");
    return node;
}

Json LibraryDocNode::toJson() const
{
    using record_json::textOrNull;
    Json json = Json::object();
    json["node"] = "document";
    json["id"] = id.toStdString();
    json["title"] = title.toStdString();
    json["kind"] = textOrNull(kind);
    json["role"] = textOrNull(role);
    json["label"] = textOrNull(label);
    json["lifecycle"] = lifecycleName(lifecycle).toStdString();
    json["status"] = documentStatusWire(status).toStdString();
    json["visibility"] = documentVisibilityWire(visibility).toStdString();
    json["team_id"] = textOrNull(teamId);
    json["owner_id"] = textOrNull(ownerId);
    json["updated_at"] = textOrNull(updatedAt);
    json["has_children"] = hasChildren;
    json["is_pinned"] = isPinned;
    json["deleted_at"] = textOrNull(deletedAt);
    json["group_id"] = textOrNull(groupId);
    json["group_name"] = textOrNull(groupName);
    json["access_level"] = accessLevel ? Json(documentAccessLevelWire(*accessLevel).toStdString()) : Json();
    json["access_groups"] = record_json::textList(accessGroups);
    json["access_groups_hidden"] = accessGroupsHidden;
    if (locked) {
        json["locked"] = true;
        json["owner_name"] = textOrNull(ownerName);
    }
    return json;
}

void LibraryDocNode::writeJson(JsonWriter& out) const
{
    // Member for member as toJson: a cached tree is ten thousand of these, and building each
    // object first searches its keys on every insert.
    out.beginObject();
    out.key("node");
    out.string(std::string_view("document"));
    out.key("id");
    out.string(id);
    out.key("title");
    out.string(title);
    out.key("kind");
    out.textOrNull(kind);
    out.key("role");
    out.textOrNull(role);
    out.key("label");
    out.textOrNull(label);
    out.key("lifecycle");
    out.string(lifecycleName(lifecycle));
    out.key("status");
    out.string(documentStatusWire(status));
    out.key("visibility");
    out.string(documentVisibilityWire(visibility));
    out.key("team_id");
    out.textOrNull(teamId);
    out.key("owner_id");
    out.textOrNull(ownerId);
    out.key("updated_at");
    out.textOrNull(updatedAt);
    out.key("has_children");
    out.boolean(hasChildren);
    out.key("is_pinned");
    out.boolean(isPinned);
    out.key("deleted_at");
    out.textOrNull(deletedAt);
    out.key("group_id");
    out.textOrNull(groupId);
    out.key("group_name");
    out.textOrNull(groupName);
    out.key("access_level");
    out.textOrNull(accessLevel ? std::optional<QString>(documentAccessLevelWire(*accessLevel)) : std::nullopt);
    out.key("access_groups");
    out.beginArray();
    for (const QString& group : accessGroups)
        out.string(group);
    out.endArray();
    out.key("access_groups_hidden");
    out.integer(accessGroupsHidden);
    if (locked) {
        out.key("locked");
        out.boolean(true);
        out.key("owner_name");
        out.textOrNull(ownerName);
    }
    out.endObject();
}

LibraryDocNode LibraryDocNode::fromDocument(const Document& document)
{
    LibraryDocNode node;
    node.id = document.id;
    node.title = document.title;
    if (DocumentKinds::isKind(document.kind))
        node.kind = document.kind;
    node.role = document.role();
    node.label = document.label;
    node.lifecycle = DocumentKinds::lifecycleOf(document.kind, document.lifecycle);
    node.status = document.status;
    node.visibility = document.visibility;
    node.teamId = document.teamId;
    node.ownerId = document.createdBy;
    node.updatedAt = formatWireTime(document.updatedAt);
    node.isPinned = document.isPinned;
    return node;
}

LibraryDocNode LibraryDocNode::copyWith(std::optional<bool> newHasChildren, std::optional<bool> newIsPinned,
                                        std::optional<QString> newTitle) const
{
    LibraryDocNode copy = *this;
    if (newHasChildren)
        copy.hasChildren = *newHasChildren;
    if (newIsPinned)
        copy.isPinned = *newIsPinned;
    if (newTitle)
        copy.title = *std::move(newTitle);
    return copy;
}

LibraryDocNode LibraryDocNode::classified(std::optional<QString> newKind, std::optional<QString> newLabel,
                                          Lifecycle newLifecycle, std::optional<QString> newRole) const
{
    LibraryDocNode copy = *this;
    copy.kind = std::move(newKind);
    copy.label = std::move(newLabel);
    copy.lifecycle = newLifecycle;
    copy.role = std::move(newRole);
    return copy;
}

} // namespace tolvik

namespace tolvik {

bool LibraryDocNode::sameAs(const LibraryNode& other) const
{
    const auto* typed = other.nodeKind() == kKind ? static_cast<const LibraryDocNode*>(&other) : nullptr;
    return typed && *typed == *this;
}

std::shared_ptr<const LibraryNode> LibraryDocNode::clone() const
{
    return std::make_shared<const LibraryDocNode>(*this);
}

} // namespace tolvik
