#include "screens/sharing/access_panel_state.h"

#include "models/teams/team_member.h"
#include "providers/embeds/workspace_embeds_provider.h"
#include "providers/embeds/embed_access_candidates.h"
#include "providers/sharing/share_candidates.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"

namespace tolvik {

namespace {

// "ana@x.io" stands for "ana"; a name that starts with "@" stays whole.
QString accessPanelPersonName(const std::optional<QString>& displayName)
{
    QString name = displayName.value_or(QString()).trimmed();
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at > 0)
        name = name.left(at);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

} // namespace

QSet<QString> AccessPanelState::workspaceGuests(const std::optional<QString>& teamId) const
{
    QSet<QString> guests;
    if (!teamId || !_container || _container->read(personalTeamIdProvider).state() == teamId)
        return guests;
    const auto& members = _container->read(teamMembersProvider(*teamId)).state();
    if (!members.value)
        return guests;
    for (const TeamMember& member : *members.value) {
        if (member.role == TeamMemberRole::guest)
            guests.insert(member.userId);
    }
    return guests;
}

namespace {

// The workspace whose embeds a document of `teamId` is offered; none for no team and the
// personal space (nothing is read for those).
std::optional<QString> accessPanelEmbedsTeam(StateContainer& container, const std::optional<QString>& teamId)
{
    if (!teamId || container.read(personalTeamIdProvider).state() == teamId)
        return std::nullopt;
    return teamId;
}

} // namespace

void AccessPanelState::watchEmbeds(const std::optional<QString>& teamId)
{
    QObject::disconnect(_embedWatch);
    QObject::disconnect(_embedFailureWatch);
    if (!_container || !offersEmbeds())
        return;
    QPointer<AccessPanelState> self = this;
    _embedWatch = listen(_container->read(itemEmbedCandidatesProvider(teamId)), this,
                         [self](const QList<AccessCandidate>&) {
                             if (self)
                                 Q_EMIT self->changed();
                         });
    // A failure changes no candidate, so it is followed on the list's own holder.
    if (const std::optional<QString> team = accessPanelEmbedsTeam(*_container, teamId)) {
        _embedFailureWatch = listen(_container->read(workspaceEmbedsProvider(*team)), this,
                                    [self](const WorkspaceEmbeds&) {
                                        if (self)
                                            Q_EMIT self->changed();
                                    });
    }
}

void AccessPanelState::retryEmbeds()
{
    if (!_container || !offersEmbeds())
        return;
    if (const std::optional<QString> team = accessPanelEmbedsTeam(*_container, itemTeamId()))
        _container->read(workspaceEmbedsProvider(*team)).reload();
}

AccessPanelDerived AccessPanelState::derive() const
{
    AccessPanelDerived out;
    if (!_container)
        return out;
    StateContainer& c = *_container;
    out.summary = summary();
    const ShareState& grants = c.read(shareProvider(_target.key())).state();
    out.loading = grants.isLoading;
    out.loaded = grants.loaded;
    out.loadError = grants.error;
    out.link = grants.linkState;
    out.myUserId = c.read(shareUserIdProvider).state();
    const UserCacheState& users = c.read(userCacheProvider).state();
    QSet<QString> myTeamIds;
    for (const Team& team : c.read(myTeamsProvider).state().teams)
        myTeamIds.insert(team.id);

    if (out.summary && !out.summary->ownerId.isEmpty())
        out.ownerId = out.summary->ownerId;
    out.mayManage = out.summary ? out.summary->canManage
                                : canManageSharing(grants.shares, myTeamIds, out.ownerId, out.myUserId);
    if (out.summary && out.summary->held)
        out.held = *out.summary->held;
    else
        out.held = out.mayManage ? SharePermission::Manage : SharePermission::View;
    out.options = shareLevelOptions(_target.resourceType, out.held);

    std::optional<QString> ownerAvatar;
    const std::optional<User> me = out.myUserId ? users.find(*out.myUserId) : std::nullopt;
    if (!out.ownerId) {
        out.ownerName = QStringLiteral("Owner");
    } else if (out.ownerId == out.myUserId) {
        const QString mine = me ? me->displayName : QString();
        out.ownerName = mine.isEmpty() ? QStringLiteral("You") : mine;
        ownerAvatar = me ? me->avatarUrl : std::nullopt;
    } else {
        const std::optional<User> owner = users.find(*out.ownerId);
        if (out.summary && !out.summary->ownerName.isEmpty())
            out.ownerName = out.summary->ownerName;
        else if (owner && !owner->displayName.isEmpty())
            out.ownerName = owner->displayName;
        else
            out.ownerName = QStringLiteral("Owner");
        ownerAvatar = owner ? owner->avatarUrl : std::nullopt;
    }

    out.itemTeamId = itemTeamId();
    ShareRowInput input;
    input.mayManage = out.mayManage;
    input.myUserId = out.myUserId;
    if (out.summary && out.summary->follows)
        input.followsRole = out.summary->follows->role;
    input.allowsManager = _target.resourceType != ResourceType::Task;
    input.guestIds = workspaceGuests(out.itemTeamId);
    input.levelOptions = out.options;
    input.ownerAvatar = ownerAvatar;
    input.ownerId = out.ownerId;
    input.ownerName = out.ownerName;
    input.grants = grants.shares;
    input.myTeamIds = myTeamIds;
    out.rows = sharesToRows(input);
    out.mayShare = out.summary ? out.summary->canShare : out.mayManage;

    const QList<AccessCandidate> candidates = boundSuggestions(c.read(itemTeamCandidatesProvider(out.itemTeamId)).state());
    QList<AccessPerson> people;
    if (out.itemTeamId && c.read(activeWorkspaceTeamIdProvider).state() == out.itemTeamId) {
        for (const TeamMember& member : c.read(workspacePeopleProvider).state()) {
            if (member.role != TeamMemberRole::guest)
                people.append(AccessPerson{member.userId, accessPanelPersonName(member.displayName)});
        }
    }
    for (const ShareRow& row : out.rows)
        out.takenIds.insert(row.row.id);
    if (out.myUserId)
        out.takenIds.insert(*out.myUserId);
    out.suggestions = accessSuggestions(_target.suggestedIds, people, out.takenIds, candidates, out.itemTeamId);
    if (offersEmbeds()) {
        if (const std::optional<QString> team = accessPanelEmbedsTeam(c, out.itemTeamId);
            team && c.contains(workspaceEmbedsProvider(*team))) {
            const WorkspaceEmbeds& embeds = c.read(workspaceEmbedsProvider(*team)).state();
            if (!embeds.embeds)
                out.embedsError = embeds.error;
        }
    }
    return out;
}

} // namespace tolvik
