#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

struct Embed;

// One principal that may be given access, with the level proposed for it.
struct AccessCandidate
{
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<QString> detail;
    std::optional<QString> note;
    bool isAgent = false;
    bool isGroup = false;
    std::optional<QString> embedId;
    std::optional<QString> scopeTeamId; // a leads-only candidate: the group whose leads it stands for
    std::optional<TeamScope> scope;
    int depth = 0;
    std::optional<QList<AccessLevelOption>> options;
    AccessLevel level = AccessLevel::Member;

    AccessCandidate withDepth(int newDepth) const
    {
        AccessCandidate copy = *this;
        copy.depth = newDepth;
        return copy;
    }
    bool operator==(const AccessCandidate&) const = default;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    AccessCandidate();
    AccessCandidate(const AccessCandidate&);
    AccessCandidate(AccessCandidate&&) noexcept;
    AccessCandidate& operator=(const AccessCandidate&);
    AccessCandidate& operator=(AccessCandidate&&) noexcept;
    ~AccessCandidate();
};

// The resource options: tasks stop at "Can edit"; documents and entities offer all four.
QList<AccessLevelOption> shareResourceOptions(ResourceType type);
QList<AccessLevelOption> viewOnlyOptions();
QList<AccessLevelOption> ownerOptions();
// "1 person", "0 people", "3 people".
QString peopleCountText(qint64 count);

// The website agent an embed stands for; it may only view.
AccessCandidate embedCandidate(const Embed& embed);

// What an item's team candidates are made of.
struct TeamCandidateSources
{
    std::optional<Team> team;       // the item's team among my teams; none when not found
    bool isActiveWorkspace = false; // the item's team is the active workspace
    QList<TeamMember> people;       // the active workspace's members
    QList<Team> groups;             // the active workspace's groups
    QMap<QString, QList<TeamMember>> rosters; // group id to members, as far as loaded
};
// The whole team, then (in the active workspace only) each group in tree
// order followed by its leads when it has child groups.
QList<AccessCandidate> itemTeamCandidates(const TeamCandidateSources& sources);

// Whole branches of the group tree, at most 12 candidates.
QList<AccessCandidate> boundSuggestions(const QList<AccessCandidate>& candidates);

struct AccessPerson
{
    QString id;
    QString name;
};
QList<AccessCandidate> accessSuggestions(const QStringList& suggestedIds, const QList<AccessPerson>& people,
                                         const QSet<QString>& taken, const QList<AccessCandidate>& candidates,
                                         const std::optional<QString>& teamId);

QString shareRowId(const Share& share);

// The level a new principal gets: its proposed level (never above member),
// stepped down to the first one offered and enabled; viewer when none is.
AccessLevel usualLevel(const AccessCandidate& candidate, const QList<AccessLevelOption>& defaultOptions);
// A failure as the access views word it: its text without a leading
// "Exception: " or "Bad state: ".
QString accessFailureText(const std::exception_ptr& error);

struct ShareRowInput
{
    bool mayManage = false;
    std::optional<QString> myUserId;
    std::optional<QString> followsRole;
    bool allowsManager = true;
    QSet<QString> guestIds;
    QList<AccessLevelOption> levelOptions;
    std::optional<QString> ownerAvatar;
    std::optional<QString> ownerId;
    QString ownerName;
    QList<Share> grants;
    QSet<QString> myTeamIds;
};
struct ShareRow
{
    AccessRow row;
    std::optional<Share> share; // none for the owner row
};
QList<ShareRow> sharesToRows(const ShareRowInput& input);

// The resource options, those above the viewer's own level disabled with the reason.
QList<AccessLevelOption> shareLevelOptions(ResourceType type, SharePermission held);

bool canManageSharing(const QList<Share>& grants, const QSet<QString>& myTeamIds,
                      const std::optional<QString>& ownerId, const std::optional<QString>& myUserId, Instant now);
// At the clock's current time.
bool canManageSharing(const QList<Share>& grants, const QSet<QString>& myTeamIds,
                      const std::optional<QString>& ownerId, const std::optional<QString>& myUserId);

} // namespace tolvik
