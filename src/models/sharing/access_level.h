#pragma once

#include "models/sharing/share.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The member role a principal holds on a shared item, ranked viewer lowest.
// Travels to the backend as the SharePermission of the same position.
enum class AccessLevel { Viewer, Commenter, Member, Manager };

QString accessLevelName(AccessLevel level); // "AccessLevel.viewer" ...
QString accessLevelDefaultLabel(AccessLevel level);
QString accessLevelDescription(AccessLevel level);
// A code point of the outline icon font.
char32_t accessLevelIcon(AccessLevel level);

SharePermission toSharePermission(AccessLevel level);
AccessLevel toAccessLevel(SharePermission permission);

// One level as a menu offers it.
struct AccessLevelOption
{
    AccessLevel level = AccessLevel::Viewer;
    std::optional<QString> description; // for a disabled option: why
    bool enabled = true;
    std::optional<QString> label;
    std::optional<char32_t> icon;

    bool operator==(const AccessLevelOption&) const = default;
};

// The label of the first option of that level, else the level's own label.
QString accessLevelLabel(const QList<AccessLevelOption>& options, AccessLevel level);

// The item a chip, panel or sheet is about. Equal by type and id only.
struct AccessTarget
{
    ResourceType resourceType = ResourceType::Task;
    QString resourceId;
    QString title;
    std::optional<QString> teamId;
    QStringList suggestedIds;
    bool offersPlan = false;

    std::pair<QString, ResourceType> key() const { return {resourceId, resourceType}; }
    bool operator==(const AccessTarget& other) const
    {
        return resourceType == other.resourceType && resourceId == other.resourceId;
    }
};

// One principal on an access list.
struct AccessRow
{
    QString id;
    QString name;
    std::optional<QString> userId;
    std::optional<QString> avatarUrl;
    std::optional<QString> detail;
    AccessLevel level = AccessLevel::Viewer;
    bool isYou = false;
    bool isAgent = false;
    bool isGroup = false;
    bool showAgentAvatar = false;
    bool isGuest = false;
    bool canChangeLevel = false;
    bool canRemove = false;
    std::optional<QList<AccessLevelOption>> options; // none: the list's default options
    bool withAssistant = false;

    bool operator==(const AccessRow&) const = default;
};

struct AccessSection
{
    std::optional<QString> caption;
    QString key;
    QString label;
    QList<AccessRow> rows;

    bool operator==(const AccessSection&) const = default;
};

} // namespace tolvik
