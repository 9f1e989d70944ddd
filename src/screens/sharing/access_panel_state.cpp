#include "screens/sharing/access_panel_state.h"

#include "core/links/guest_address.h"
#include "models/user/people_search_rules.h"
#include "providers/sharing/audience_actions.h"
#include "providers/embeds/embed_access_candidates.h"
#include "providers/sharing/share_candidates.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "widgets/access/access_ui.h"

#include <QRegularExpression>

#include <exception>
#include <stdexcept>

namespace tolvik {

AccessPanelState::AccessPanelState(StateContainer& container, AccessTarget target,
                                   std::function<void(const QString&)> notice, QObject* parent)
    : QObject(parent), _container(&container), _target(std::move(target)), _notice(std::move(notice))
{
    listen(container.read(accessAboveOfferProvider), this,
           [this](const std::optional<AccessAboveOffer>&) { takeOffer(); });
}

void AccessPanelState::setStep(AccessPanelStep step)
{
    if (_step == step)
        return;
    _step = step;
    Q_EMIT changed();
}

void AccessPanelState::setSharePlan(bool on)
{
    if (_sharePlan == on)
        return;
    _sharePlan = on;
    Q_EMIT changed();
}

std::optional<QString> AccessPanelState::error(const QString& key) const
{
    const auto found = _errors.constFind(key);
    if (found == _errors.constEnd())
        return std::nullopt;
    return *found;
}

void AccessPanelState::close()
{
    _shown = false;
    _added.reset();
    _above.clear();
    _busy.clear();
    _errors.clear();
}

ShareNotifier& AccessPanelState::holder() const
{
    return _container->read(shareProvider(_target.key()));
}

std::optional<ShareSummary> AccessPanelState::summary() const
{
    if (!_container)
        return std::nullopt;
    return _container->read(shareSummaryProvider(_target.key())).state().data;
}

bool AccessPanelState::offersEmbeds() const
{
    if (_target.resourceType != ResourceType::Document)
        return false;
    const std::optional<ShareSummary> known = summary();
    return known && !known->isMemory;
}

std::optional<QString> AccessPanelState::itemTeamId() const
{
    if (_target.teamId)
        return _target.teamId;
    const std::optional<ShareSummary> known = summary();
    return known ? known->workspaceId : std::nullopt;
}

std::optional<QString> AccessPanelState::rosterTeamId() const
{
    const std::optional<QString> id = itemTeamId();
    if (!id || !_container || _container->read(personalTeamIdProvider).state() == id)
        return std::nullopt;
    return id;
}

void AccessPanelState::takeOffer()
{
    if (!_shown || !_container)
        return;
    auto& offers = _container->read(accessAboveOfferProvider);
    const std::optional<AccessAboveOffer> offer = offers.state();
    if (!offer || !(offer->target == _target))
        return;
    offers.take();
    _added = AccessAdded{offer->name, shareRowId(offer->share), offer->share};
    _above = offer->items;
    _aboveDone.clear();
    _step = AccessPanelStep::Above;
    Q_EMIT changed();
}

QCoro::Task<void> AccessPanelState::run(QString key, Action action)
{
    if (_busy.contains(key))
        co_return;
    _busy.insert(key);
    _errors.remove(key);
    Q_EMIT changed();
    QPointer<AccessPanelState> self = this;
    const std::optional<QString> failure = co_await accessAttempt(std::move(action));
    if (!self || !self->_shown)
        co_return;
    if (failure)
        self->_errors.insert(key, *failure);
    self->_busy.remove(key);
    Q_EMIT self->changed();
}

TargetType AccessPanelState::pickTargetType(const AccessCandidate& candidate)
{
    if (candidate.embedId)
        return TargetType::Embed;
    if (candidate.isGroup)
        return TargetType::Team;
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return address.match(candidate.id).hasMatch() ? TargetType::Email : TargetType::User;
}

QCoro::Task<void> AccessPanelState::pick(AccessCandidate candidate, QList<AccessLevelOption> options)
{
    const AccessLevel level = usualLevel(candidate, options);
    const TargetType type = pickTargetType(candidate);
    const QString targetId = candidate.embedId ? *candidate.embedId : candidate.scopeTeamId.value_or(candidate.id);
    std::optional<TeamScope> scope;
    if (candidate.isGroup)
        scope = candidate.scope.value_or(TeamScope::Members);
    const bool cascade = _target.offersPlan && _sharePlan;
    const AccessTarget target = _target;
    QPointer<AccessPanelState> self = this;
    QPointer<StateContainer> container = _container;
    // Kept alive by the holder while it runs, even when the panel goes.
    const std::optional<Share> grant =
        co_await holder().createShare(toSharePermission(level), targetId, scope, type, cascade);
    if (!grant || !self || !self->_shown)
        co_return;
    self->_added = AccessAdded{candidate.name, shareRowId(*grant), *grant};
    Q_EMIT self->changed();
    if (type == TargetType::Email || type == TargetType::Embed || !container)
        co_return;
    QStringList teamIds;
    QStringList userIds;
    if (type == TargetType::Team)
        teamIds.append(targetId);
    else
        userIds.append(targetId);
    QList<AboveItem> items;
    try {
        items = co_await self->holder().workAbove(teamIds, scope, userIds);
    } catch (...) {
        items.clear(); // nothing above is offered
    }
    if (items.isEmpty() || !self || !self->_shown)
        co_return;
    self->_above = items;
    self->_aboveDone.clear();
    self->_step = AccessPanelStep::Above;
    Q_EMIT self->changed();
}

QCoro::Task<void> AccessPanelState::quickPick(AccessCandidate candidate, QList<AccessLevelOption> options)
{
    const QString key = QStringLiteral("quick:") + candidate.id;
    QPointer<AccessPanelState> self = this;
    const Action action = [self, candidate, options]() -> QCoro::Task<void> {
        if (self)
            co_await self->pick(candidate, options);
    };
    co_await run(key, action);
    if (!self)
        co_return;
    const std::optional<QString> failed = self->error(key);
    if (!failed)
        co_return;
    self->_errors.remove(key);
    if (self->_shown)
        self->_errors.insert(QStringLiteral("quick"), *failed);
    Q_EMIT self->changed();
}

QCoro::Task<void> AccessPanelState::changeLevel(QString rowId, QString shareId, AccessLevel level)
{
    ShareNotifier* grants = &holder();
    const Action action = [grants, shareId, level]() {
        return grants->updatePermission(shareId, toSharePermission(level));
    };
    co_await run(rowId, action);
}

QCoro::Task<void> AccessPanelState::remove(QString rowId, QString shareId)
{
    ShareNotifier* grants = &holder();
    const Action action = [grants, shareId]() { return grants->removeShare(shareId); };
    co_await run(rowId, action);
}

QCoro::Task<void> AccessPanelState::setLink(bool enabled, std::optional<AccessLevel> level)
{
    ShareNotifier* grants = &holder();
    std::optional<SharePermission> permission;
    if (level)
        permission = toSharePermission(*level);
    const Action action = [grants, enabled, permission]() { return grants->setLink(enabled, permission); };
    co_await run(QStringLiteral("link"), action);
}

QCoro::Task<void> AccessPanelState::undoAdded(AccessAdded added)
{
    _added.reset();
    if (_step == AccessPanelStep::Above)
        _step = AccessPanelStep::Card;
    Q_EMIT changed();
    co_await remove(added.rowId, added.share.id);
}

QCoro::Task<void> AccessPanelState::shareAbove(AccessAdded added, QList<AboveItem> items)
{
    if (!added.share.targetId)
        co_return;
    QPointer<AccessPanelState> self = this;
    QPointer<StateContainer> container = _container;
    const ShareResourceKey key = _target.key();
    int failed = 0;
    for (const AboveItem& item : items) {
        if (self && self->_aboveDone.contains(item.resourceId))
            continue;
        bool done = false;
        try {
            if (!container)
                throw std::runtime_error("the window closed");
            co_await container->read(shareProvider(key)).shareWorkAbove(item, added.share);
            done = true;
            if (container)
                container->read(shareSummaryProvider({item.resourceId, item.resourceType})).refreshNow();
        } catch (const std::exception& error) {
            done = ShareNotifier::isAlreadyShared(error);
        } catch (...) {
            done = false;
        }
        if (!done)
            ++failed;
        else if (self)
            self->_aboveDone.insert(item.resourceId);
    }
    if (failed > 0) {
        if (failed == items.size())
            throw std::runtime_error("Couldn't share them. Retry?");
        throw std::runtime_error(QStringLiteral("Couldn't share %1 of them. Retry?").arg(failed).toStdString());
    }
    if (!self)
        co_return;
    if (self->_notice) {
        const QString what = items.size() == 1 ? items.first().title
                                               : QStringLiteral("%1 things above this").arg(items.size());
        self->_notice(added.name + QStringLiteral(" can now view ") + what);
    }
    if (self->_shown) {
        self->_step = AccessPanelStep::Card;
        Q_EMIT self->changed();
    }
}

QCoro::Task<QList<AccessCandidate>> AccessPanelState::search(QString query)
{
    const QString trimmed = query.trimmed();
    const QString needle = trimmed.toLower();
    const std::optional<QString> teamId = itemTeamId();
    QList<AccessCandidate> groups;
    for (const AccessCandidate& candidate : _container->read(itemTeamCandidatesProvider(teamId)).state()) {
        if (candidate.name.toLower().contains(needle))
            groups.append(candidate);
    }
    QSet<QString> taken;
    for (const Share& grant : holder().state().shares) {
        if (grant.targetId)
            taken.insert(*grant.targetId);
    }
    const std::optional<QString> me = _container->read(shareUserIdProvider).state();
    if (me)
        taken.insert(*me);
    QList<AccessCandidate> agents;
    if (offersEmbeds()) {
        for (const AccessCandidate& candidate : _container->read(itemEmbedCandidatesProvider(teamId)).state()) {
            if (!taken.contains(candidate.id) && candidate.name.toLower().contains(needle))
                agents.append(candidate);
        }
    }
    if (needle.size() < 2)
        co_return groups + agents;

    std::optional<QString> workspaceName;
    if (teamId) {
        for (const Team& team : _container->read(myTeamsProvider).state().teams) {
            if (team.id == *teamId)
                workspaceName = team.name;
        }
    }
    // Signed out: nobody to look up as, so no one is found.
    const QList<User> found
        = co_await _container->read(chatAccountCallsProvider).searchWorkspaceRoster(trimmed, rosterTeamId());
    QList<AccessCandidate> people;
    QList<std::optional<QString>> emails;
    for (const User& user : found) {
        emails.append(user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email));
        if (user.isAgent() || taken.contains(user.id))
            continue;
        AccessCandidate person;
        person.id = user.id;
        person.name = user.displayName;
        person.avatarUrl = user.avatarUrl;
        person.detail = personSearchDetail(user.standing, workspaceName,
                                           user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email));
        person.level = AccessLevel::Member;
        people.append(person);
    }
    QList<AccessCandidate> out = groups + people + agents;
    if (const std::optional<QString> address = typedGuestAddress(trimmed, emails)) {
        AccessCandidate guest;
        guest.id = *address;
        guest.name = *address;
        guest.detail = QStringLiteral("Invite by email");
        guest.level = AccessLevel::Viewer;
        out.append(guest);
    }
    co_return out;
}

} // namespace tolvik
