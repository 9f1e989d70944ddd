#include "models/sharing/share_summary.h"

#include "core/text/display_names.h"
#include "models/sharing/share_json_read.h"
#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {

namespace {

// "1 person", "2 people"; the same word twice for "more".
QString shareCountPhrase(qint64 count, const char* singular, const char* plural)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? singular : plural);
}

Json shareOptionalText(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

QString wireValue(ShareReach reach)
{
    switch (reach) {
    case ShareReach::OnlyOwner:
        return QStringLiteral("only_owner");
    case ShareReach::Shared:
        return QStringLiteral("shared");
    case ShareReach::Workspace:
        return QStringLiteral("workspace");
    case ShareReach::Public:
        return QStringLiteral("public");
    }
    return QStringLiteral("shared");
}

ShareReach shareReachFromString(const std::optional<QString>& text)
{
    for (ShareReach reach : {ShareReach::OnlyOwner, ShareReach::Shared, ShareReach::Workspace, ShareReach::Public}) {
        if (text && *text == wireValue(reach))
            return reach;
    }
    return ShareReach::Shared;
}

ShareAudience ShareAudience::fromJson(const Json& json)
{
    using namespace share_json;
    requireObject(json, "an audience");
    ShareAudience audience;
    audience.shareId = optionalText(json, "share_id").value_or(QString());
    audience.targetType = targetTypeFromString(optionalText(json, "target_type").value_or(QStringLiteral("team")));
    audience.id = optionalText(json, "id").value_or(QString());
    audience.name = optionalText(json, "name").value_or(QString());
    audience.scope = teamScopeFromString(optionalText(json, "scope"));
    audience.permission = sharePermissionFromString(optionalText(json, "permission").value_or(QStringLiteral("view")));
    audience.people = optionalCount(json, "people").value_or(0);
    audience.isWorkspace = optionalFlag(json, "is_workspace").value_or(false);
    audience.grantedVia = optionalText(json, "granted_via");
    audience.inherited = optionalFlag(json, "inherited").value_or(false);
    return audience;
}

Json ShareAudience::toJson() const
{
    Json json = Json::object();
    json["share_id"] = shareId.toStdString();
    json["target_type"] = wireValue(targetType).toStdString();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["scope"] = wireValue(scope).toStdString();
    json["permission"] = wireValue(permission).toStdString();
    json["people"] = people;
    json["is_workspace"] = isWorkspace;
    json["granted_via"] = shareOptionalText(grantedVia);
    json["inherited"] = inherited;
    return json;
}

bool ShareAudience::opensWorkspace() const
{
    return isWorkspace && (scope == TeamScope::Everyone || scope == TeamScope::Members);
}

ShareFollows ShareFollows::fromJson(const Json& json)
{
    using namespace share_json;
    requireObject(json, "follows");
    ShareFollows follows;
    follows.kind = optionalText(json, "kind").value_or(QStringLiteral("task"));
    follows.id = optionalText(json, "id").value_or(QString());
    follows.role = optionalText(json, "role").value_or(QStringLiteral("page"));
    follows.title = optionalText(json, "title");
    return follows;
}

Json ShareFollows::toJson() const
{
    Json json = Json::object();
    json["kind"] = kind.toStdString();
    json["id"] = id.toStdString();
    json["role"] = role.toStdString();
    json["title"] = shareOptionalText(title);
    return json;
}

ShareSummary ShareSummary::fromJson(const Json& json)
{
    using namespace share_json;
    requireObject(json, "a share summary");
    ShareSummary summary;
    summary.resourceType = resourceTypeFromString(optionalText(json, "resource_type").value_or(QStringLiteral("task")));
    summary.resourceId = optionalText(json, "resource_id").value_or(QString());
    summary.state = shareReachFromString(optionalText(json, "state"));
    summary.locked = optionalText(json, "locked");
    if (const Json* follows = optionalObject(json, "follows"))
        summary.follows = ShareFollows::fromJson(*follows);
    const Json emptyOwner = Json::object();
    const Json* owner = optionalObject(json, "owner");
    if (!owner)
        owner = &emptyOwner;
    summary.ownerId = optionalText(*owner, "id").value_or(QString());
    summary.ownerName = optionalText(*owner, "name").value_or(QString());
    summary.ownerIsViewer = optionalFlag(*owner, "you").value_or(false);
    if (const Json* workspace = optionalObject(json, "workspace")) {
        summary.workspaceId = optionalText(*workspace, "id");
        summary.workspaceName = optionalText(*workspace, "name");
    }
    if (const Json* audiences = JsonRead::field(json, "audiences")) {
        if (!audiences->is_array())
            throw ShareFormatError("audiences: expected a list");
        for (const Json& audience : *audiences)
            summary.audiences.append(ShareAudience::fromJson(audience));
    }
    summary.people = optionalCount(json, "people").value_or(0);
    summary.link = optionalFlag(json, "link").value_or(false);
    if (const std::optional<QString> held = optionalText(json, "held"))
        summary.held = sharePermissionFromString(*held);
    summary.canShare = optionalFlag(json, "can_share").value_or(false);
    summary.canManage = optionalFlag(json, "can_manage").value_or(false);
    summary.isMemory = optionalFlag(json, "is_memory").value_or(false);
    return summary;
}

Json ShareSummary::toJson() const
{
    Json json = Json::object();
    json["resource_type"] = wireValue(resourceType).toStdString();
    json["resource_id"] = resourceId.toStdString();
    json["state"] = wireValue(state).toStdString();
    json["locked"] = shareOptionalText(locked);
    json["follows"] = follows ? follows->toJson() : Json(nullptr);
    json["owner"] = Json{{"id", ownerId.toStdString()}, {"name", ownerName.toStdString()}, {"you", ownerIsViewer}};
    // Also a workspace known only by its name: the chip label reads it.
    if (workspaceId || workspaceName)
        json["workspace"] = Json{{"id", shareOptionalText(workspaceId)}, {"name", shareOptionalText(workspaceName)}};
    Json list = Json::array();
    for (const ShareAudience& audience : audiences)
        list.push_back(audience.toJson());
    json["audiences"] = std::move(list);
    json["people"] = people;
    json["link"] = link;
    json["held"] = held ? Json(wireValue(*held).toStdString()) : Json(nullptr);
    json["can_share"] = canShare;
    json["can_manage"] = canManage;
    json["is_memory"] = isMemory;
    return json;
}

ShareSummary ShareSummary::copyWith(QList<ShareAudience> newAudiences, ShareReach newState,
                                    std::optional<qint64> newPeople, std::optional<bool> newLink) const
{
    ShareSummary copy = *this;
    copy.audiences = std::move(newAudiences);
    copy.state = newState;
    copy.people = newPeople.value_or(people);
    copy.link = newLink.value_or(link);
    return copy;
}

QString shareChipLabel(const ShareSummary& summary)
{
    if (summary.locked == QStringLiteral("draft"))
        return QStringLiteral("Private until published");
    if (summary.locked == QStringLiteral("proposal"))
        return QStringLiteral("Private until approved");
    if (summary.state == ShareReach::Public)
        return QStringLiteral("Anyone with the link");

    const auto& audiences = summary.audiences;
    const auto workspaceAudience = std::find_if(audiences.begin(), audiences.end(),
                                                [](const ShareAudience& a) { return a.opensWorkspace(); });
    if (summary.state == ShareReach::Workspace || workspaceAudience != audiences.end()) {
        // The first workspace audience's name wins, even an empty one.
        const std::optional<QString> name =
            workspaceAudience != audiences.end() ? std::optional<QString>(workspaceAudience->name) : summary.workspaceName;
        return name ? QStringLiteral("Everyone at ") + *name : QStringLiteral("Everyone in the workspace");
    }
    if (audiences.isEmpty() && summary.people == 0) {
        if (summary.follows)
            return QStringLiteral("Follows its ") + summary.follows->role;
        return summary.ownerIsViewer ? QStringLiteral("Only you") : QStringLiteral("Only ") + summary.ownerName;
    }
    if (audiences.isEmpty()) {
        const QString owner = summary.ownerIsViewer ? QStringLiteral("You") : summary.ownerName;
        return owner + QStringLiteral(" and ") + shareCountPhrase(summary.people, "person", "people");
    }
    if (audiences.size() == 1 && summary.people == 0) {
        return audienceName(audiences.first()) + QStringLiteral(" · ")
            + shareCountPhrase(audiences.first().people, "person", "people");
    }
    if (audiences.size() == 1)
        return audienceName(audiences.first()) + QStringLiteral(" and ") + shareCountPhrase(summary.people, "person", "people");
    if (audiences.size() == 2 && summary.people == 0)
        return audienceName(audiences[0]) + QStringLiteral(" and ") + audienceName(audiences[1]);
    return audienceName(audiences.first()) + QStringLiteral(" and ")
        + shareCountPhrase(audiences.size() - 1 + summary.people, "more", "more");
}

QString audienceName(const ShareAudience& audience)
{
    if (audience.isWorkspace)
        return QStringLiteral("Everyone at ") + audience.name;
    if (audience.scope == TeamScope::Admins)
        return audience.name + QStringLiteral(", leads only");
    if (audience.scope == TeamScope::Owners)
        return audience.name + QStringLiteral(", owners only");
    return audience.name;
}

QString throughParent(const std::optional<QString>& role)
{
    return QStringLiteral("Through its ") + role.value_or(QStringLiteral("page"));
}

std::optional<ShareAudience> findAudience(const ShareSummary& summary, const QString& teamId, TeamScope scope)
{
    for (const ShareAudience& audience : summary.audiences) {
        if (audience.targetType == TargetType::Team && audience.id == teamId && audience.scope == scope)
            return audience;
    }
    return std::nullopt;
}

ShareSummary withAudience(const ShareSummary& summary, const ShareAudience& audience)
{
    QList<ShareAudience> audiences;
    for (const ShareAudience& existing : summary.audiences) {
        if (existing.shareId != audience.shareId)
            audiences.append(existing);
    }
    audiences.append(audience);
    // Only the added audience decides between workspace and shared.
    const ShareReach state = summary.state == ShareReach::Public ? ShareReach::Public
        : audience.opensWorkspace()                              ? ShareReach::Workspace
                                                                 : ShareReach::Shared;
    return summary.copyWith(std::move(audiences), state);
}

ShareSummary withoutAudience(const ShareSummary& summary, const QString& shareId)
{
    QList<ShareAudience> audiences;
    for (const ShareAudience& existing : summary.audiences) {
        if (existing.shareId != shareId)
            audiences.append(existing);
    }
    const bool opensWorkspace =
        std::any_of(audiences.begin(), audiences.end(), [](const ShareAudience& a) { return a.opensWorkspace(); });
    ShareReach state = ShareReach::OnlyOwner;
    if (summary.state == ShareReach::Public)
        state = ShareReach::Public;
    else if (opensWorkspace)
        state = ShareReach::Workspace;
    else if (!audiences.isEmpty() || summary.people > 0)
        state = ShareReach::Shared;
    return summary.copyWith(std::move(audiences), state);
}

ShareSummary onlyOwner(const ShareSummary& summary)
{
    return summary.copyWith({}, ShareReach::OnlyOwner, 0, false);
}

QString askedLine(const AccessSuggestionResult& result)
{
    const QString names = joinNames(result.asked);
    switch (result.status) {
    case AccessSuggestionStatus::Asked:
        return names.isEmpty() ? QStringLiteral("Asked") : QStringLiteral("Asked ") + names;
    case AccessSuggestionStatus::AlreadyAsked:
        return names.isEmpty() ? QStringLiteral("Already asked") : QStringLiteral("Already asked ") + names;
    case AccessSuggestionStatus::AlreadyOpen:
        return QStringLiteral("You can open it now");
    case AccessSuggestionStatus::Shared:
        return QStringLiteral("Shared");
    }
    return QStringLiteral("Asked");
}

} // namespace tolvik
