#pragma once

#include "models/agents/approval_outcome.h"
#include "models/chat/composer/message_attachments.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// The stored previews worth drawing under a message: not carried by its own
// deciding action chips, not decided by the viewer, neither an undo offer nor
// a "thread_offer"; in stored order.
QList<StoredApprovalPreview> visibleApprovalPreviews(const QList<StoredApprovalPreview>& stored,
                                                     const QList<ChatMessageAction>& actions,
                                                     const QStringList& decidedIds);

} // namespace tolvik
