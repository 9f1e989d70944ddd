#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;

// Which agent rows a transcript leaves out. Pure, in list order.

// Without agent rows (not system messages) whose body is hidden at `now`:
// a queued or streaming reply with nothing to show yet.
QList<ChatMessage> withoutEmptyAgentRows(const QList<ChatMessage>& messages, Instant now);

// The delegations a parent reply already shows: for each reply with a run id
// and no delegation of its own, every delegation step that names a thread
// gives the keys (run id, step's message id) and (run id, "thread:" + thread id).
QSet<QString> delegationFoldIndex(const QList<ChatMessage>& messages);
// A sub-agent's anchor whose parent reply shows its delegation.
bool delegationAnchorIsFolded(const ChatMessage& message, const QSet<QString>& foldKeys);
// Without the folded delegation anchors; the same list when nothing folds.
QList<ChatMessage> withoutFoldedDelegationAnchors(const QList<ChatMessage>& messages);

// The earliest moment after `now` at which a queued or streaming agent reply
// turns stale (300 s after its last update), so its row is judged again then.
std::optional<Instant> nextAgentActivityExpiryAt(const QList<ChatMessage>& messages, Instant now);

} // namespace tolvik
