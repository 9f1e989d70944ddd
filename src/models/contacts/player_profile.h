#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

enum class PlayerType { human, ai };
// In this order; the wire text is the member's name.
enum class VerificationTier { unverified, basic, verified, trusted };

QString playerTypeName(PlayerType type);
QString verificationTierName(VerificationTier tier);
// "Unverified", "Basic", "Verified", "Trusted".
QString verificationTierLabel(VerificationTier tier);
// `unverified` for an absent or unknown text.
VerificationTier verificationTierFromString(const std::optional<QString>& text);

// One skill a person holds; the type is the caller's, never read from the map.
struct PlayerSkill
{
    QString skillName;
    qint64 skillXp = 0;
    PlayerType type = PlayerType::human;

    // Throws std::invalid_argument unless "skill_name" is text.
    static PlayerSkill fromJson(const Json& json, PlayerType type);
    Json toJson() const;
    bool operator==(const PlayerSkill&) const = default;
};

// One team the person shares with the viewer.
struct ProfileTeam
{
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    QString teamType = QStringLiteral("other");
    QString role = QStringLiteral("member");
    qint64 memberCount = 0;

    // Throws std::invalid_argument unless "id" and "name" are text and the
    // optional texts are text or absent.
    static ProfileTeam fromJson(const Json& json);
    Json toJson() const;
    // The avatar takes no part.
    bool operator==(const ProfileTeam& other) const;
};

// A person's player profile: skills, counts, rating, tier, shared teams and
// how much the viewer may see. Read from the backend's person-profile reply
// or from the flat form `toJson` writes (the local cache); a profile read
// from the flat form keeps that object whole, so a trip through the cache
// gives back exactly what was stored.
class PlayerProfile
{
public:
    // Both throw std::invalid_argument for a reply that does not parse.
    static PlayerProfile fromPersonProfile(const Json& json);
    static PlayerProfile fromRpcResponse(const Json& json);
    Json toJson() const;

    const QString& userId() const { return _userId; }
    const std::optional<QString>& displayName() const { return _displayName; }
    const std::optional<QString>& avatarUrl() const { return _avatarUrl; }
    const QList<PlayerSkill>& humanSkills() const { return _humanSkills; }
    const QList<PlayerSkill>& aiSkills() const { return _aiSkills; }
    qint64 commendationCount() const { return _commendationCount; }
    // 0 means none yet.
    double avgRating() const { return _avgRating; }
    qint64 taskCount() const { return _taskCount; }
    VerificationTier verificationTier() const { return _tier; }
    const QList<ProfileTeam>& teams() const { return _teams; }
    bool isBasic() const { return _basic; }

    // Display name and avatar take no part.
    bool operator==(const PlayerProfile& other) const;

private:
    Json flatForm() const;

    QString _userId;
    std::optional<QString> _displayName;
    std::optional<QString> _avatarUrl;
    QList<PlayerSkill> _humanSkills;
    QList<PlayerSkill> _aiSkills;
    qint64 _commendationCount = 0;
    double _avgRating = 0;
    qint64 _taskCount = 0;
    VerificationTier _tier = VerificationTier::unverified;
    QList<ProfileTeam> _teams;
    bool _basic = false;
    std::shared_ptr<const Json> _json;
};

} // namespace tolvik
