#pragma once

#include "models/teams/team_enums.h"
#include "models/teams/team_json_read.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One row of the backend's teams: a personal space, a workspace or a group
// inside a workspace. The same JSON form comes from the backend and goes to
// the local cache, so a record written and read back is unchanged.
struct Team
{
    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> avatarUrl;
    TeamType teamType = TeamType::other;
    bool isActive = true;
    QString createdBy;
    TeamTime createdAt;
    TeamTime updatedAt;
    std::optional<QString> serverUrl;
    std::optional<QString> aiModelProvider;
    std::optional<QString> aiModelName;
    std::optional<QString> aiCharacterName;
    std::optional<QString> aiCharacterPrompt;
    std::optional<QString> aiCharacterAvatarUrl;
    QString serverStatus = QStringLiteral("unconfigured");
    std::optional<QString> machineId;
    std::optional<QString> flyAppName;
    std::optional<QString> machineRegion;
    qint64 serverCredits = 0;
    std::optional<QString> missionDocId;
    std::optional<QString> projectName;
    std::optional<QString> buildChannel;
    QStringList modules;
    bool shareHistoryWithNewMembers = true;
    std::optional<QString> chatRoomId;
    std::optional<bool> isWorkspace;
    std::optional<QString> groupKind;
    std::optional<QString> parentTeamId;

    // Throws TeamFormatError (a missing required value, a wrong JSON type, a
    // date that is not ISO-8601).
    static Team fromJson(const Json& json);
    Json toJson() const;

    // The only fields a copy may change; none keeps the current value.
    Team copyWith(std::optional<QString> newBuildChannel = std::nullopt,
                  std::optional<QStringList> newModules = std::nullopt,
                  std::optional<bool> newShareHistoryWithNewMembers = std::nullopt) const;

    bool isPersonalHomeOf(const std::optional<QString>& userId) const;
    bool isProvisioned() const { return machineId && !machineId->isEmpty(); }
    bool isServer() const { return serverUrl && !serverUrl->isEmpty(); }
    // Trimmed and lower-cased; none for empty, absent or "gemini".
    std::optional<QString> aiModelProviderChoice() const;

    // Leaves out who created it and when, the AI model and character details
    // other than the name, the hosting app name and the region.
    bool operator==(const Team& other) const;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    Team();
    Team(const Team&);
    Team(Team&&) noexcept;
    Team& operator=(const Team&);
    Team& operator=(Team&&) noexcept;
    ~Team();
};

size_t qHash(const Team& team, size_t seed = 0);

} // namespace tolvik

// Lists of these are in many units; their members compile once, in team.cpp.
extern template class QList<tolvik::Team>;
