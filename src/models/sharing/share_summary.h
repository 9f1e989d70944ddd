#pragma once

#include "models/sharing/share.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// How far a resource reaches.
enum class ShareReach { OnlyOwner, Shared, Workspace, Public };

QString wireValue(ShareReach reach);
// "only_owner", "shared", "workspace", "public"; anything else is shared.
ShareReach shareReachFromString(const std::optional<QString>& text);

// One team or room a resource is shared with.
struct ShareAudience
{
    QString shareId;
    TargetType targetType = TargetType::Team;
    QString id;
    QString name;
    TeamScope scope = TeamScope::Members;
    SharePermission permission = SharePermission::View;
    qint64 people = 0;
    bool isWorkspace = false;
    std::optional<QString> grantedVia;
    bool inherited = false; // comes through the item above

    static ShareAudience fromJson(const Json& json);
    Json toJson() const;
    // The workspace team with its everyone or members scope.
    bool opensWorkspace() const;
    bool operator==(const ShareAudience&) const = default;
};

// The item whose access a resource follows.
struct ShareFollows
{
    QString kind = QStringLiteral("task");
    QString id;
    QString role = QStringLiteral("page");
    std::optional<QString> title;

    static ShareFollows fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ShareFollows&) const = default;
};

// The backend's short answer to "who can open this".
struct ShareSummary
{
    ResourceType resourceType = ResourceType::Task;
    QString resourceId;
    ShareReach state = ShareReach::Shared;
    std::optional<QString> locked; // "draft" or "proposal"
    std::optional<ShareFollows> follows;
    QString ownerId;
    QString ownerName;
    bool ownerIsViewer = false;
    std::optional<QString> workspaceId;
    std::optional<QString> workspaceName;
    QList<ShareAudience> audiences;
    qint64 people = 0; // individual people holding a grant
    bool link = false;
    std::optional<SharePermission> held;
    bool canShare = false;
    bool canManage = false;
    bool isMemory = false;

    // Throws ShareFormatError.
    static ShareSummary fromJson(const Json& json);
    // fromJson(toJson()) gives an equal summary: the local copy relies on it.
    Json toJson() const;
    ShareSummary copyWith(QList<ShareAudience> newAudiences, ShareReach newState,
                          std::optional<qint64> newPeople = std::nullopt,
                          std::optional<bool> newLink = std::nullopt) const;
    bool operator==(const ShareSummary&) const = default;
};

// The rules the sharing controls draw and edit summaries with.
QString shareChipLabel(const ShareSummary& summary);
QString audienceName(const ShareAudience& audience);
QString throughParent(const std::optional<QString>& role);
std::optional<ShareAudience> findAudience(const ShareSummary& summary, const QString& teamId, TeamScope scope);
ShareSummary withAudience(const ShareSummary& summary, const ShareAudience& audience);
ShareSummary withoutAudience(const ShareSummary& summary, const QString& shareId);
ShareSummary onlyOwner(const ShareSummary& summary);
QString askedLine(const AccessSuggestionResult& result);

} // namespace tolvik
