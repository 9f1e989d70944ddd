#pragma once

#include "core/assistant/agent_label.h"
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

// The ids of the viewer's messages that wait behind a running agent reply:
// sent below a running reply, with no agent message below them, and not the
// trigger of a pending turn (that one is shown as pending already).
QSet<QString> queuedBehindAgent(const QList<ChatMessage>& messages, const std::optional<QString>& viewerId,
                                Instant now, const QSet<QString>& pendingTriggerIds);

// The running agent reply the viewer may stop.
struct StoppableRun
{
    QString agentName;
    QString runId;
    bool operator==(const StoppableRun&) const = default;
};

// The first running, not stale agent reply with a run id that names no
// requester or the viewer.
std::optional<StoppableRun> stoppableAgentRun(const QList<ChatMessage>& messages,
                                              const std::optional<AgentViewer>& naming, Instant now,
                                              const std::optional<QString>& viewerId);

// The earliest moment after `now` at which a queued or streaming agent reply
// turns stale (300 s after its last update), so its row is judged again then.
std::optional<Instant> nextAgentActivityExpiryAt(const QList<ChatMessage>& messages, Instant now);

} // namespace tolvik
