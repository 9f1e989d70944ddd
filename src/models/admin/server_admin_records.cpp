#include "models/admin/server_admin_records.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

const Json* serverRecordsList(const Json& json, std::string_view key)
{
    return record_json::optionalList(json, key);
}

Json serverRecordsCursor(const std::optional<QString>& cursor)
{
    return record_json::textOrNull(cursor);
}

} // namespace

ServerStanding ServerStanding::fromJson(const Json& json)
{
    return ServerStanding{record_json::trueOnly(json, "is_server_admin"),
                          record_json::trueOnly(json, "is_server_owner")};
}

Json ServerStanding::toJson() const
{
    Json json = Json::object();
    json["is_server_admin"] = isServerAdmin;
    json["is_server_owner"] = isServerOwner;
    return json;
}

ServerAdminsList ServerAdminsList::fromJson(const Json& json)
{
    ServerAdminsList list;
    if (const Json* admins = serverRecordsList(json, "admins")) {
        for (const Json& admin : *admins)
            list.admins.append(ServerAdmin::fromJson(admin));
    }
    if (const Json* emails = serverRecordsList(json, "unclaimed_owner_emails")) {
        for (const Json& email : *emails)
            list.unclaimedOwnerEmails.append(displayText(email));
    }
    return list;
}

Json ServerAdminsList::toJson() const
{
    Json json = Json::object();
    Json admins = Json::array();
    for (const ServerAdmin& admin : this->admins)
        admins.push_back(admin.toJson());
    json["admins"] = std::move(admins);
    json["unclaimed_owner_emails"] = record_json::textList(unclaimedOwnerEmails);
    return json;
}

ServerAdminsList ServerAdminsList::without(const QString& userId) const
{
    ServerAdminsList copy = *this;
    copy.admins.removeIf([&userId](const ServerAdmin& admin) { return admin.id == userId; });
    return copy;
}

ServerWorkspacesPage ServerWorkspacesPage::fromJson(const Json& json)
{
    ServerWorkspacesPage page;
    const std::optional<QString> month = record_json::optionalText(json, "month");
    if (const Json* workspaces = serverRecordsList(json, "workspaces")) {
        for (const Json& workspace : *workspaces) {
            if (!workspace.is_object())
                continue;
            Json filled = Json::object();
            filled["month"] = month.value_or(QString()).toStdString();
            for (const auto& [key, value] : workspace.items())
                filled[key] = value;
            page.workspaces.append(WorkspaceAiLimit::fromJson(filled));
        }
    }
    page.nextCursor = record_json::optionalText(json, "next_cursor");
    return page;
}

Json ServerWorkspacesPage::toJson() const
{
    Json json = Json::object();
    Json workspaces = Json::array();
    for (const WorkspaceAiLimit& workspace : this->workspaces)
        workspaces.push_back(workspace.toJson());
    json["workspaces"] = std::move(workspaces);
    json["next_cursor"] = serverRecordsCursor(nextCursor);
    return json;
}

ServerAuditEntry ServerAuditEntry::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    ServerAuditEntry entry;
    entry.id = rj::textForm(json, "id");
    entry.actorId = rj::optionalText(json, "actor_id");
    entry.action = rj::textOr(json, "action", QString());
    entry.entityType = rj::textOr(json, "entity_type", QString());
    entry.entityId = rj::optionalText(json, "entity_id");
    if (const Json* detail = JsonRead::object(json, "detail"))
        entry.detail = *detail;
    const Json* created = JsonRead::field(json, "created_at");
    const std::optional<Instant> at = created ? parseIsoLenient(displayText(*created)) : std::nullopt;
    entry.createdAt = at.value_or(Instant::fromMicros(0));
    return entry;
}

Json ServerAuditEntry::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["actor_id"] = record_json::textOrNull(actorId);
    json["action"] = action.toStdString();
    json["entity_type"] = entityType.toStdString();
    json["entity_id"] = record_json::textOrNull(entityId);
    json["detail"] = detail;
    json["created_at"] = formatWireTime(createdAt).toStdString();
    return json;
}

ServerAuditPage ServerAuditPage::fromJson(const Json& json)
{
    ServerAuditPage page;
    if (const Json* entries = serverRecordsList(json, "entries")) {
        for (const Json& entry : *entries)
            page.entries.append(ServerAuditEntry::fromJson(entry));
    }
    if (const Json* names = JsonRead::field(json, "names"); names && !names->is_null()) {
        if (!names->is_object())
            record_json::throwWrongKind("ServerAuditPage", "names");
        for (const auto& [key, value] : names->items())
            page.names.insert(QString::fromStdString(key), record_json::optionalText(*names, key, "ServerAuditPage"));
    }
    page.nextCursor = record_json::optionalText(json, "next_cursor");
    return page;
}

Json ServerAuditPage::toJson() const
{
    Json json = Json::object();
    Json entries = Json::array();
    for (const ServerAuditEntry& entry : this->entries)
        entries.push_back(entry.toJson());
    json["entries"] = std::move(entries);
    Json names = Json::object();
    for (auto it = this->names.cbegin(); it != this->names.cend(); ++it)
        names[it.key().toStdString()] = record_json::textOrNull(it.value());
    json["names"] = std::move(names);
    json["next_cursor"] = serverRecordsCursor(nextCursor);
    return json;
}

bool ServerAuditEntry::operator==(const ServerAuditEntry&) const = default;

} // namespace tolvik
