#include "models/sharing/share_sources.h"

#include "core/text/display_names.h"
#include "models/embeds/embed.h"
#include "models/teams/ordered_groups.h"
#include "utils/async/async_errors.h"
#include "utils/time/clock.h"

#include <QHash>

namespace tolvik {

AccessCandidate::AccessCandidate() = default;
AccessCandidate::AccessCandidate(const AccessCandidate&) = default;
AccessCandidate::AccessCandidate(AccessCandidate&&) noexcept = default;
AccessCandidate& AccessCandidate::operator=(const AccessCandidate&) = default;
AccessCandidate& AccessCandidate::operator=(AccessCandidate&&) noexcept = default;
AccessCandidate::~AccessCandidate() = default;

namespace {

AccessLevelOption shareSourcesOption(AccessLevel level)
{
    const QString description = level == AccessLevel::Viewer ? QStringLiteral("Can open and read it.")
                                                             : accessLevelDescription(level);
    return AccessLevelOption{level, description, true, accessLevelDefaultLabel(level), std::nullopt};
}

QString shareSourcesTargetName(const Share& share, const QSet<QString>& myTeamIds)
{
    QString base;
    if (share.targetInfo) {
        const ShareTargetInfo& info = *share.targetInfo;
        base = info.displayName.value_or(info.name.value_or(info.email.value_or(share.targetId.value_or(QString()))));
    } else {
        base = share.targetId.value_or(QString());
    }
    switch (share.targetType) {
    case TargetType::Room: return QStringLiteral("Members of ") + base;
    case TargetType::Public: return QStringLiteral("Anyone");
    case TargetType::Team:
        switch (share.targetScope) {
        case TeamScope::Everyone: return QStringLiteral("Everyone in ") + base + QStringLiteral(", guests too");
        case TeamScope::Members: return base;
        case TeamScope::Admins:
            return base + (share.targetId && myTeamIds.contains(*share.targetId) ? QStringLiteral(" admins")
                                                                                 : QStringLiteral(" leads"));
        case TeamScope::Owners: return base + QStringLiteral(" owners");
        }
        return base;
    default: return base;
    }
}

} // namespace

QList<AccessLevelOption> shareResourceOptions(ResourceType type)
{
    QList<AccessLevelOption> out{shareSourcesOption(AccessLevel::Viewer), shareSourcesOption(AccessLevel::Commenter),
                                 shareSourcesOption(AccessLevel::Member)};
    if (type != ResourceType::Task)
        out.append(shareSourcesOption(AccessLevel::Manager));
    return out;
}

QList<AccessLevelOption> viewOnlyOptions()
{
    return {shareSourcesOption(AccessLevel::Viewer)};
}

QList<AccessLevelOption> ownerOptions()
{
    return {AccessLevelOption{AccessLevel::Manager, std::nullopt, true, QStringLiteral("Owner"), std::nullopt}};
}

QString peopleCountText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" person") : QStringLiteral(" people"));
}

AccessCandidate embedCandidate(const Embed& embed)
{
    AccessCandidate candidate;
    candidate.id = embed.actorId.isEmpty() ? QStringLiteral("embed:") + embed.id : embed.actorId;
    candidate.name = QStringLiteral("Embedded Wendo: ") + embed.name;
    candidate.avatarUrl = embed.avatarUrl;
    candidate.detail = QStringLiteral("Can be quoted to its companies");
    candidate.isAgent = true;
    candidate.embedId = embed.id;
    candidate.options = viewOnlyOptions();
    candidate.level = AccessLevel::Viewer;
    return candidate;
}

QList<AccessCandidate> itemTeamCandidates(const TeamCandidateSources& sources)
{
    QList<AccessCandidate> out;
    if (sources.team) {
        qint64 count = 0;
        if (sources.isActiveWorkspace)
            for (const TeamMember& person : sources.people)
                count += person.role != TeamMemberRole::guest ? 1 : 0;
        AccessCandidate whole;
        whole.id = sources.team->id;
        whole.name = QStringLiteral("Everyone at ") + sources.team->name;
        if (count > 0)
            whole.detail = peopleCountText(count);
        whole.isGroup = true;
        out.append(whole);
    }
    if (!sources.isActiveWorkspace)
        return out;
    for (const OrderedGroup& entry : orderedGroups(sources.groups)) {
        const Team& group = entry.group;
        const auto roster = sources.rosters.constFind(group.id);
        const bool known = roster != sources.rosters.constEnd();
        AccessCandidate candidate;
        candidate.id = group.id;
        candidate.name = group.name;
        candidate.isGroup = true;
        candidate.depth = entry.depth;
        if (known) {
            qint64 count = 0;
            for (const TeamMember& member : *roster)
                count += member.role != TeamMemberRole::guest ? 1 : 0;
            candidate.detail = peopleCountText(count);
        }
        out.append(candidate);
        if (entry.childCount == 0)
            continue;
        AccessCandidate leads;
        leads.id = group.id + QStringLiteral(":leads");
        leads.name = group.name + QStringLiteral(", leads only");
        leads.isGroup = true;
        leads.scopeTeamId = group.id;
        leads.scope = TeamScope::Admins;
        leads.depth = entry.depth;
        if (known) {
            QStringList names;
            for (const TeamMember& member : *roster)
                if (member.role == TeamMemberRole::owner || member.role == TeamMemberRole::admin)
                    names.append(prettyDisplayName(member.displayName.value_or(QString())));
            if (!names.isEmpty())
                leads.detail = names.join(QStringLiteral(", "));
        }
        out.append(leads);
    }
    return out;
}

QList<AccessCandidate> boundSuggestions(const QList<AccessCandidate>& candidates)
{
    constexpr int kLimit = 12;
    QList<QList<AccessCandidate>> runs;
    for (const AccessCandidate& candidate : candidates) {
        if (runs.isEmpty() || (candidate.depth == 0 && !candidate.scopeTeamId))
            runs.append(QList<AccessCandidate>());
        runs.last().append(candidate);
    }
    QList<AccessCandidate> out;
    for (const QList<AccessCandidate>& run : runs) {
        if (out.size() + run.size() > kLimit) {
            if (out.isEmpty())
                out = run.mid(0, kLimit);
            break;
        }
        out.append(run);
    }
    return out;
}

QList<AccessCandidate> accessSuggestions(const QStringList& suggestedIds, const QList<AccessPerson>& people,
                                         const QSet<QString>& taken, const QList<AccessCandidate>& candidates,
                                         const std::optional<QString>& teamId)
{
    QHash<QString, AccessCandidate> byId;
    for (const AccessCandidate& candidate : candidates) {
        if (!candidate.scopeTeamId)
            byId.insert(candidate.id, candidate);
    }
    QList<AccessCandidate> out;
    QSet<QString> held;
    const auto add = [&](const AccessCandidate* candidate) {
        if (!candidate || taken.contains(candidate->id) || held.contains(candidate->id))
            return;
        held.insert(candidate->id);
        out.append(candidate->withDepth(0));
    };
    const auto indexed = [&](const QString& id) -> const AccessCandidate* {
        const auto it = byId.constFind(id);
        return it == byId.constEnd() ? nullptr : &*it;
    };
    for (const QString& id : suggestedIds)
        add(indexed(id));
    if (teamId)
        add(indexed(*teamId));
    for (const AccessCandidate& candidate : candidates) {
        if (out.size() >= 4)
            break;
        if (candidate.depth == 0 && !candidate.scopeTeamId)
            add(&candidate);
    }
    int made = 0;
    for (const AccessPerson& person : people) {
        if (made >= 3)
            break;
        if (taken.contains(person.id))
            continue;
        AccessCandidate candidate;
        candidate.id = person.id;
        candidate.name = person.name;
        out.append(candidate);
        ++made;
    }
    return out;
}

QString shareRowId(const Share& share)
{
    if (share.targetType == TargetType::Link || share.targetType == TargetType::Public)
        return wireValue(share.targetType);
    if (!share.targetId)
        return share.id;
    switch (share.targetScope) {
    case TeamScope::Members: return *share.targetId;
    case TeamScope::Everyone: return *share.targetId + QStringLiteral(":everyone");
    case TeamScope::Admins: return *share.targetId + QStringLiteral(":leads");
    case TeamScope::Owners: return *share.targetId + QStringLiteral(":owners");
    }
    return *share.targetId;
}

AccessLevel usualLevel(const AccessCandidate& candidate, const QList<AccessLevelOption>& defaultOptions)
{
    const QList<AccessLevelOption>& offered = candidate.options ? *candidate.options : defaultOptions;
    const int start = int(candidate.level == AccessLevel::Manager ? AccessLevel::Member : candidate.level);
    for (int at = start; at >= 0; --at) {
        const auto level = AccessLevel(at);
        for (const AccessLevelOption& option : offered) {
            if (option.level == level && option.enabled)
                return level;
        }
    }
    return AccessLevel::Viewer;
}

QString accessFailureText(const std::exception_ptr& error)
{
    QString text = exceptionText(error);
    for (const QLatin1String prefix : {QLatin1String("Exception: "), QLatin1String("Bad state: ")}) {
        if (text.startsWith(prefix))
            return text.mid(prefix.size());
    }
    return text;
}

QList<ShareRow> sharesToRows(const ShareRowInput& in)
{
    QList<ShareRow> out;
    const bool hasOwner = in.ownerId && !in.ownerId->isEmpty();
    if (hasOwner) {
        AccessRow owner;
        owner.id = *in.ownerId;
        owner.userId = in.ownerId;
        owner.name = in.ownerName;
        owner.avatarUrl = in.ownerAvatar;
        owner.level = AccessLevel::Manager;
        owner.isYou = in.ownerId == in.myUserId;
        owner.options = ownerOptions();
        out.append(ShareRow{owner, std::nullopt});
    }
    for (const Share& share : in.grants) {
        if (share.targetType == TargetType::Link)
            continue;
        if (hasOwner && share.targetId == in.ownerId)
            continue;
        const bool isPublic = share.targetType == TargetType::Public;
        AccessLevel level = isPublic ? AccessLevel::Viewer : toAccessLevel(share.permission);
        if (!in.allowsManager && level == AccessLevel::Manager)
            level = AccessLevel::Member;
        const bool isYou = share.targetId && share.targetId == in.myUserId;
        const std::optional<QString> avatar = share.targetInfo ? share.targetInfo->avatarUrl : std::nullopt;
        AccessRow row;
        row.id = shareRowId(share);
        row.name = shareSourcesTargetName(share, in.myTeamIds);
        row.avatarUrl = avatar;
        row.level = level;
        row.isYou = isYou;
        if (share.grantedVia == QLatin1String("task")) {
            row.userId = share.targetId;
            row.detail = QStringLiteral("Assigned to this task");
            row.options = in.levelOptions;
            out.append(ShareRow{row, share});
            continue;
        }
        const bool isAgent = share.targetInfo && share.targetInfo->kind == QStringLiteral("embed");
        const bool inherited = share.inheritedFrom.has_value();
        if (share.targetType == TargetType::User && !isAgent)
            row.userId = share.targetId;
        row.isAgent = isAgent;
        row.showAgentAvatar = isAgent;
        row.isGroup = share.targetType == TargetType::Team || share.targetType == TargetType::Room;
        row.isGuest = share.targetType == TargetType::Email
                      || (share.targetType == TargetType::User && share.targetId && in.guestIds.contains(*share.targetId));
        row.canChangeLevel = in.mayManage && !isPublic && !inherited;
        const bool madeByMe = in.myUserId && share.sharedBy == *in.myUserId;
        row.canRemove = (in.mayManage || madeByMe) && !inherited;
        row.options = (isPublic || isAgent) ? viewOnlyOptions() : in.levelOptions;
        if (!inherited) {
            if (isAgent)
                row.detail = QStringLiteral("Can be quoted to its companies");
            else if (share.targetType == TargetType::Email)
                row.detail = QStringLiteral("Pending invite");
            else if (isPublic)
                row.detail = QStringLiteral("Public: anyone can open it");
            else if (share.sharerInfo && !(in.myUserId && share.sharerInfo->id == *in.myUserId))
                row.detail = QStringLiteral("Added by ") + share.sharerInfo->displayName;
        } else if (in.followsRole) {
            row.detail = QStringLiteral("Through its ") + *in.followsRole;
        } else if (share.inheritedFromTitle) {
            row.detail = QStringLiteral("Through ") + *share.inheritedFromTitle;
        } else {
            row.detail = QStringLiteral("Through its page");
        }
        out.append(ShareRow{row, share});
    }
    return out;
}

QList<AccessLevelOption> shareLevelOptions(ResourceType type, SharePermission held)
{
    const AccessLevel heldLevel = toAccessLevel(held);
    const QString heldLabel = accessLevelDefaultLabel(heldLevel);
    QList<AccessLevelOption> out = shareResourceOptions(type);
    for (AccessLevelOption& option : out) {
        if (option.level > heldLevel) {
            option = AccessLevelOption{option.level,
                                       QStringLiteral("You can give at most your own access (") + heldLabel
                                           + QStringLiteral(")."),
                                       false, option.label, std::nullopt};
        }
    }
    return out;
}

bool canManageSharing(const QList<Share>& grants, const QSet<QString>& myTeamIds,
                      const std::optional<QString>& ownerId, const std::optional<QString>& myUserId, Instant now)
{
    if (!myUserId || myUserId->isEmpty())
        return false;
    if (ownerId == myUserId)
        return true;
    for (const Share& share : grants) {
        if (share.permission != SharePermission::Manage || !share.isActiveAt(now) || !share.targetId)
            continue;
        if (share.targetType == TargetType::User && *share.targetId == *myUserId)
            return true;
        if (share.targetType == TargetType::Team
            && (share.targetScope == TeamScope::Everyone || share.targetScope == TeamScope::Members)
            && myTeamIds.contains(*share.targetId))
            return true;
    }
    return false;
}

bool canManageSharing(const QList<Share>& grants, const QSet<QString>& myTeamIds,
                      const std::optional<QString>& ownerId, const std::optional<QString>& myUserId)
{
    return canManageSharing(grants, myTeamIds, ownerId, myUserId, Clock::instance().now());
}

} // namespace tolvik
