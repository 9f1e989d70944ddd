#include "providers/teams/member_history_shares_notifier.h"

#include "models/teams/team_member.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/teams/team_service.h"
#include "utils/json/json_read.h"

#include <QPointer>

namespace tolvik {

MemberHistorySharesNotifier::MemberHistorySharesNotifier(StateContainer& container, QString teamId,
                                                         TeamService* service)
    : StateNotifier(MemberHistoryShares{})
    , _container(&container)
    , _teamId(std::move(teamId))
    , _service(service)
{
    // Shares seen by one account mean nothing to the next.
    listen(container.read(teamsUserProvider), this,
           [this](const std::optional<QString>&) { setState(MemberHistoryShares{}); });
}

QCoro::Task<std::optional<QString>> MemberHistorySharesNotifier::shareFullHistory(QString userId)
{
    if (state().pendingUserIds.contains(userId))
        co_return std::nullopt;
    const bool sharedBefore = state().sharedUserIds.contains(userId);
    MemberHistoryShares optimistic = state();
    optimistic.pendingUserIds.insert(userId);
    optimistic.sharedUserIds.insert(userId);
    setState(std::move(optimistic));

    QPointer<MemberHistorySharesNotifier> self(this);
    const QString teamId = _teamId;
    const std::optional<QString> account = _container->read(teamsUserProvider).userId();
    TeamService* service = _service;
    if (!service)
        throw NotSignedInException();
    const Json answer = co_await service->shareFullHistory(teamId, userId);
    // Gone, or the answer belongs to an account no longer signed in.
    if (!self || self->isDisposed() || self->_container->read(teamsUserProvider).userId() != account)
        co_return std::nullopt;
    const bool shared = JsonRead::boolean(answer, "success").value_or(false);
    MemberHistoryShares settled = self->state();
    settled.pendingUserIds.remove(userId);
    if (!shared && !sharedBefore)
        settled.sharedUserIds.remove(userId);
    self->setState(std::move(settled));
    if (!shared)
        co_return JsonRead::text(answer, "error").value_or(fallbackError());
    // The member's new history date is read again.
    invalidateTeamDetail(*self->_container, teamId);
    co_return std::nullopt;
}

std::optional<Instant> MemberHistorySharesNotifier::historyStartOf(const TeamMember& member) const
{
    if (state().sharedUserIds.contains(member.userId))
        return std::nullopt;
    return member.historyVisibleFrom;
}

const FamilyProvider<MemberHistorySharesNotifier, QString> memberHistorySharesProvider{
    "memberHistorySharesProvider",
    [](StateContainer& container, const QString& teamId) {
        return std::make_unique<MemberHistorySharesNotifier>(container, teamId, teamsAccountOf(container).service);
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
