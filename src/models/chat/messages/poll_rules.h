#pragma once

#include "models/chat/messages/poll.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The poll as it looks once the viewer's tap on `optionId` is counted:
// `selected` adds the viewer to the option (in a single-choice poll, moves
// them there), otherwise takes the vote back. Counts follow the voter lists.
// Without a signed-in user no voter list changes.
Poll applyOptimisticVote(const Poll& poll, const QString& optionId, bool selected, const std::optional<QString>& me);

// The share of an option's bar: its votes over the leading option's (at least 1).
double pollOptionFraction(const Poll& poll, const PollOption& option);

// Polls the backend does not know yet are asked again this many times.
inline constexpr int kPollNotFoundRetries = 4;
// The wait before retry number `retriesBefore` + 1: 400, 800, 1600, 3200 ms.
qint64 pollRetryDelayMs(int retriesBefore);

// "just now", "5m ago", "2h ago", "3d ago", "1w ago"; empty without a time.
QString pollVoteAgo(Instant now, const std::optional<Instant>& votedAt);

// "3 of 7 members voted".
QString pollVotesHeader(qint64 voterCount, qint64 memberCount);

// The trimmed option texts without the empty ones, in order.
QStringList filledPollOptions(const QStringList& texts);

// The option fields of the create page grow by one empty field while the
// last one has text and there are fewer than this many.
inline constexpr int kPollMaxOptionFields = 12;
bool pollOptionFieldsShouldGrow(int fieldCount, const QString& lastText);

// Where a dragged option field lands: a move down counts the gap it leaves.
int pollReorderTarget(int oldIndex, int newIndex);

} // namespace tolvik
