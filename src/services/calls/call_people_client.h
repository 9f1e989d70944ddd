#pragma once

#include "models/calls/call_people.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatParticipant;
struct InvitePerson;

// The call's people endpoints: e-mail invites, the guests they let in, and join requests. Every
// request goes through BackendJsonClient (bearer, "/api/v1"); ids are one path segment each.
class CallPeopleClient
{
public:
    // Speaks with `tokens`: the credentials of the account that made it.
    explicit CallPeopleClient(std::function<std::optional<QString>()> tokens);

    // POST "/call-invites" {"call_id", "emails"}; failures pass through.
    [[nodiscard]] QCoro::Task<CreateCallInvitesResult> createCallInvites(QString callId, QStringList emails) const;
    // The call's guests in order; 403 and 404 and a reply that is not a list give none.
    [[nodiscard]] QCoro::Task<QList<CallGuest>> callGuests(QString callId) const;
    // The pending knocks of the call; 403 and 404 give none.
    [[nodiscard]] QCoro::Task<QList<PendingJoinRequest>> pendingJoinRequests(QString callId,
                                                                            JoinRequestSource source) const;
    [[nodiscard]] QCoro::Task<void> approveJoinRequest(QString requestId, JoinRequestSource source) const;
    [[nodiscard]] QCoro::Task<void> rejectJoinRequest(QString requestId, JoinRequestSource source) const;

private:
    std::function<std::optional<QString>()> _tokens;
};

// The people the call page offers to add to a call: the person suggestions of the invite rules
// with nobody invited yet (matching team members first, a member the search found given as the
// search's entry, then, for a non-empty query, the others found), as accepted internal members
// who may take part, every flag off.
QList<ChatParticipant> callPeopleCandidates(const QList<InvitePerson>& found, const QString& query,
                                            const QList<InvitePerson>& members);

} // namespace tolvik
