#pragma once

#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// How the approval controls of one window answer the backend and drop the
// answered buttons from the message. Absent members: the backend's own
// approval endpoints, and no clearing (the room screen installs it).
struct ApprovalCalls
{
    std::function<QCoro::Task<Json>(QString approvalId, std::optional<Json> editedArguments, bool remember)> approve;
    std::function<QCoro::Task<Json>(QString approvalId)> reject;
    std::function<void(const QString& messageId, const QSet<QString>& approvalIds)> clearActions;
};

class StateContainer;

// The window's installed approval calls with their defaults (the window's account's endpoints)
// filled in.
ApprovalCalls resolvedApprovalCalls(StateContainer& container);

extern const Provider<HooksHolder<ApprovalCalls>> approvalCallsProvider;

} // namespace tolvik
