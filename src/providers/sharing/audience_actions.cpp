#include "providers/sharing/audience_actions.h"

#include "providers/sharing/share_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/auth_http/api_error_message.h"
#include "services/sharing/share_service.h"
#include "utils/async/spawn.h"

#include <memory>

namespace tolvik {

namespace audience_actions_detail {

// Reads the item's grants holder from the container when an undo runs, and
// only while the user who made the change is still the one signed in.
struct AudienceLater
{
    QPointer<StateContainer> container;
    ShareResourceKey key;
    std::optional<QString> actingUser;

    ShareNotifier* notifier() const
    {
        if (!container || !actingUser || container->read(shareUserIdProvider).state() != actingUser)
            return nullptr;
        return &container->read(shareProvider(key));
    }
};

} // namespace audience_actions_detail

AccessAboveOfferNotifier::AccessAboveOfferNotifier(StateContainer& container) : StateNotifier(std::nullopt)
{
    listen(container.read(shareUserIdProvider), this, [this](const std::optional<QString>&) { take(); });
}

const Provider<AccessAboveOfferNotifier> accessAboveOfferProvider{
    "accessAboveOfferProvider", [](StateContainer& c) { return std::make_unique<AccessAboveOfferNotifier>(c); }};

AudienceActions::AudienceActions(StateContainer& container, AccessTarget target, AudienceMessenger messenger,
                                 std::function<void()> onOffer, QObject* parent)
    : QObject(parent), _container(&container), _target(std::move(target)), _messenger(std::move(messenger)),
      _onOffer(std::move(onOffer))
{
}

SharePermission AudienceActions::grantedPermission(const ShareSummary& summary)
{
    if (summary.held == SharePermission::View || summary.held == SharePermission::Comment)
        return *summary.held;
    return SharePermission::Edit;
}

QString AudienceActions::levelWord(ResourceType type, SharePermission permission)
{
    const QList<AccessLevelOption> options = shareLevelOptions(type, SharePermission::Manage);
    AccessLevel level = toAccessLevel(permission);
    const bool offered = std::any_of(options.begin(), options.end(), [&](const AccessLevelOption& o) { return o.level == level; });
    if (!offered)
        level = AccessLevel::Member;
    return accessLevelLabel(options, level);
}

std::optional<ShareSummary> AudienceActions::summary() const
{
    if (!_container)
        return std::nullopt;
    return _container->read(shareSummaryProvider(_target.key())).state().data;
}

void AudienceActions::refreshSummary()
{
    if (_container)
        _container->read(shareSummaryProvider(_target.key())).refreshNow();
}

void AudienceActions::setBusy(std::optional<QString> id)
{
    if (_busyId == id)
        return;
    _busyId = std::move(id);
    Q_EMIT busyChanged();
}

QCoro::Task<void> AudienceActions::toggle(AccessCandidate candidate)
{
    const std::optional<ShareSummary> current = summary();
    if (!current || _busyId)
        co_return;
    QPointer<AudienceActions> self(this);
    setBusy(candidate.id);
    const QString teamId = candidate.scopeTeamId.value_or(candidate.id);
    const TeamScope scope = candidate.scope.value_or(TeamScope::Members);
    if (const std::optional<ShareAudience> audience = findAudience(*current, teamId, scope))
        co_await unshare(candidate, teamId, scope, *audience);
    else
        co_await share(candidate, teamId, scope, *current);
    if (self)
        self->setBusy(std::nullopt);
}

QCoro::Task<void> AudienceActions::share(AccessCandidate candidate, QString teamId, TeamScope scope,
                                         ShareSummary current)
{
    QPointer<AudienceActions> self(this);
    const SharePermission permission = grantedPermission(current);
    QString name = candidate.name;
    const QString everyoneAt = QString::fromLatin1("Everyone at ");
    if (const qsizetype at = name.indexOf(everyoneAt); at >= 0)
        name.remove(at, everyoneAt.size());
    ShareAudience pending;
    pending.shareId = QString::fromLatin1("pending:") + candidate.id;
    pending.targetType = TargetType::Team;
    pending.id = teamId;
    pending.name = name;
    pending.scope = scope;
    pending.permission = permission;
    pending.people = 0;
    pending.isWorkspace = current.workspaceId == teamId;
    pending.inherited = false;
    StateContainer* container = _container;
    container->read(shareSummaryProvider(_target.key())).apply([&](const ShareSummary& s) { return withAudience(s, pending); });

    const audience_actions_detail::AudienceLater later{_container, _target.key(), container->read(shareUserIdProvider).state()};
    const AccessTarget target = _target;
    std::exception_ptr failure;
    try {
        const std::optional<Share> made = co_await container->read(shareProvider(_target.key()))
                                              .createShare(permission, teamId, scope, TargetType::Team);
        if (self && self->_messenger.undo) {
            const QString who = candidate.name;
            self->_messenger.undo(QString::fromLatin1("Shared with ") + who, [later, made, who]() -> QCoro::Task<std::optional<QString>> {
                if (!made)
                    co_return std::nullopt;
                ShareNotifier* grants = later.notifier();
                if (!grants)
                    co_return std::nullopt;
                try {
                    co_await grants->removeShare(made->id, later.actingUser);
                } catch (const std::exception&) {
                    co_return QString::fromLatin1("Couldn't stop sharing with ") + who;
                }
                co_return std::nullopt;
            });
        }
        if (!made || !self || !self->_container)
            co_return;
        QList<AboveItem> items;
        QStringList teams;
        teams.append(teamId);
        const std::shared_ptr<ShareService> shares = self->_container->read(shareServiceProvider).state();
        try {
            items = co_await shares->getWorkAbove(target.resourceType, target.resourceId, teams, scope);
        } catch (const std::exception&) {
            items.clear();
        }
        if (items.isEmpty() || !self || !self->_container)
            co_return;
        AccessAboveOffer offer;
        offer.items = items;
        offer.name = candidate.name;
        offer.share = *made;
        offer.target = target;
        self->_container->read(accessAboveOfferProvider).offer(std::move(offer));
        if (self->_onOffer)
            self->_onOffer();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    self->refreshSummary();
    if (self->_messenger.failed) {
        QPointer<AudienceActions> retryOwner = self;
        self->_messenger.failed(apiErrorMessage(failure, QString::fromLatin1("Couldn't share with ") + candidate.name),
                                [retryOwner, candidate] {
                                    if (retryOwner)
                                        spawn(retryOwner->toggle(candidate), "sharing.audience.retry");
                                });
    }
}

QCoro::Task<void> AudienceActions::unshare(AccessCandidate candidate, QString teamId, TeamScope scope,
                                           ShareAudience audience)
{
    QPointer<AudienceActions> self(this);
    StateContainer* container = _container;
    container->read(shareSummaryProvider(_target.key())).apply([&](const ShareSummary& s) {
        return withoutAudience(s, audience.shareId);
    });
    const audience_actions_detail::AudienceLater later{_container, _target.key(), container->read(shareUserIdProvider).state()};
    std::exception_ptr failure;
    try {
        co_await container->read(shareProvider(_target.key())).removeShare(audience.shareId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const QString who = candidate.name;
    if (!failure) {
        if (self->_messenger.undo) {
            const SharePermission permission = audience.permission;
            self->_messenger.undo(QString::fromLatin1("Stopped sharing with ") + who,
                                  [later, permission, teamId, scope, who]() -> QCoro::Task<std::optional<QString>> {
                                      ShareNotifier* grants = later.notifier();
                                      if (!grants)
                                          co_return std::nullopt;
                                      try {
                                          co_await grants->createShare(permission, teamId, scope, TargetType::Team);
                                      } catch (const std::exception&) {
                                          co_return QString::fromLatin1("Couldn't share with ") + who + QString::fromLatin1(" again");
                                      }
                                      co_return std::nullopt;
                                  });
        }
        co_return;
    }
    self->refreshSummary();
    if (self->_messenger.failed) {
        QPointer<AudienceActions> retryOwner = self;
        self->_messenger.failed(apiErrorMessage(failure, QString::fromLatin1("Couldn't stop sharing with ") + who),
                                [retryOwner, candidate] {
                                    if (retryOwner)
                                        spawn(retryOwner->toggle(candidate), "sharing.audience.retry");
                                });
    }
}

QCoro::Task<void> AudienceActions::onlyMe()
{
    const std::optional<ShareSummary> current = summary();
    if (!current || current->state == ShareReach::OnlyOwner)
        co_return;
    QPointer<AudienceActions> self(this);
    if (_messenger.confirmOnlyMe) {
        const bool confirmed = co_await _messenger.confirmOnlyMe(
            QString::fromLatin1("Make this only yours?"),
            shareChipLabel(*current)
                + QString::fromLatin1(" can open it now. They lose access; anyone assigned keeps theirs."));
        if (!confirmed || !self)
            co_return;
    }
    co_await self->clear(*current);
}

QCoro::Task<void> AudienceActions::clear(ShareSummary current)
{
    QPointer<AudienceActions> self(this);
    StateContainer* container = _container;
    if (!container)
        co_return;
    container->read(shareSummaryProvider(_target.key())).apply([](const ShareSummary& s) { return onlyOwner(s); });
    const audience_actions_detail::AudienceLater later{_container, _target.key(), container->read(shareUserIdProvider).state()};
    std::exception_ptr failure;
    QList<Share> removed;
    try {
        removed = co_await container->read(shareProvider(_target.key())).clear();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        if (self->_messenger.undo) {
            self->_messenger.undo(QString::fromLatin1("Only you can open this now"),
                                  [later, removed]() -> QCoro::Task<std::optional<QString>> {
                                      ShareNotifier* grants = later.notifier();
                                      if (!grants)
                                          co_return std::nullopt;
                                      const int failed = co_await grants->restore(removed);
                                      if (failed > 0)
                                          co_return QString::fromLatin1("Couldn't give %1 of them their access back").arg(failed);
                                      co_return std::nullopt;
                                  });
        }
        co_return;
    }
    self->refreshSummary();
    if (self->_messenger.failed) {
        QPointer<AudienceActions> retryOwner = self;
        self->_messenger.failed(apiErrorMessage(failure, QString::fromLatin1("Couldn't make this only yours")),
                                [retryOwner, current] {
                                    if (retryOwner)
                                        spawn(retryOwner->clear(current), "sharing.audience.retry");
                                });
    }
}

} // namespace tolvik
