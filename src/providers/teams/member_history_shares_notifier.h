#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;
class TeamService;
struct TeamMember;

// Full-history shares of one team's members while this holder lives.
struct MemberHistoryShares
{
    QSet<QString> pendingUserIds; // a share request is in flight
    QSet<QString> sharedUserIds;  // their whole history was shared

    bool operator==(const MemberHistoryShares&) const = default;
};

// Shares a member's full workspace history: optimistic, one request per
// member at a time; a refusal takes the member back out unless it was shared
// before. Dropped when nothing watches it, and its shares with it.
class MemberHistorySharesNotifier final : public StateNotifier<MemberHistoryShares>
{
public:
    MemberHistorySharesNotifier(StateContainer& container, QString teamId, TeamService* service = nullptr);

    // The error text to show; none on success, and when a request for that
    // member is already in flight (nothing is sent then).
    [[nodiscard]] QCoro::Task<std::optional<QString>> shareFullHistory(QString userId);
    // None once shared here (the member sees everything), else the member's own date.
    std::optional<Instant> historyStartOf(const TeamMember& member) const;

    static QString fallbackError() { return QStringLiteral("Failed to share history"); }

private:
    StateContainer* _container;
    QString _teamId;
    TeamService* _service;
};

extern const FamilyProvider<MemberHistorySharesNotifier, QString> memberHistorySharesProvider;

} // namespace tolvik
