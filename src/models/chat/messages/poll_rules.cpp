#include "models/chat/messages/poll_rules.h"

#include <QSet>

#include <algorithm>

namespace tolvik {

Poll applyOptimisticVote(const Poll& poll, const QString& optionId, bool selected, const std::optional<QString>& me)
{
    const bool exclusive = selected && !poll.allowMultiple;
    QList<PollOption> options;
    options.reserve(poll.options.size());
    qint64 total = 0;
    QSet<QString> voters;
    for (const PollOption& option : poll.options) {
        QStringList list = option.voters;
        if (me) {
            if (option.id == optionId) {
                if (selected && !list.contains(*me))
                    list.append(*me);
                else if (!selected)
                    list.removeAll(*me);
            } else if (exclusive) {
                list.removeAll(*me);
            }
        }
        options.append(option.copyWith(list.size(), list));
        total += list.size();
        for (const QString& voter : list)
            voters.insert(voter);
    }
    QStringList myVotes;
    if (!selected) {
        myVotes = poll.myVotes;
        myVotes.removeAll(optionId);
    } else if (poll.allowMultiple) {
        myVotes = poll.myVotes;
        myVotes.append(optionId);
    } else {
        myVotes = {optionId};
    }
    return poll.copyWith({options, myVotes, total, qint64(voters.size())});
}

double pollOptionFraction(const Poll& poll, const PollOption& option)
{
    const qint64 most = std::max<qint64>(poll.maxVoteCount(), 1);
    return std::clamp(double(option.voteCount) / double(most), 0.0, 1.0);
}

qint64 pollRetryDelayMs(int retriesBefore)
{
    return qint64(400) << std::clamp(retriesBefore, 0, 16);
}

QString pollVoteAgo(Instant now, const std::optional<Instant>& votedAt)
{
    if (!votedAt)
        return {};
    const qint64 seconds = now.millisSince(*votedAt) / 1000;
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("h ago");
    const qint64 days = seconds / 86400;
    if (days > 6)
        return QString::number(days / 7) + QStringLiteral("w ago");
    return QString::number(days) + QStringLiteral("d ago");
}

QString pollVotesHeader(qint64 voterCount, qint64 memberCount)
{
    return QString::number(voterCount) + QStringLiteral(" of ") + QString::number(memberCount)
        + QStringLiteral(" members voted");
}

QStringList filledPollOptions(const QStringList& texts)
{
    QStringList filled;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            filled.append(trimmed);
    }
    return filled;
}

bool pollOptionFieldsShouldGrow(int fieldCount, const QString& lastText)
{
    return fieldCount < kPollMaxOptionFields && !lastText.trimmed().isEmpty();
}

int pollReorderTarget(int oldIndex, int newIndex)
{
    return oldIndex < newIndex ? newIndex - 1 : newIndex;
}

} // namespace tolvik
