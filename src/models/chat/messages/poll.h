#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Readers here throw ChatFormatError when a required text ("id", "poll_id",
// "user_id") is missing or no text, or a present time is no text.

struct PollOption
{
    QString id;
    QString text;
    qint64 position = 0;
    qint64 voteCount = 0;
    QStringList voters;

    static PollOption fromJson(const Json& json);
    PollOption copyWith(std::optional<qint64> newVoteCount, std::optional<QStringList> newVoters) const;

    bool operator==(const PollOption&) const = default;
};

struct Poll
{
    QString id;
    std::optional<QString> messageId;
    std::optional<QString> roomId;
    QString question;
    bool allowMultiple = false;
    std::optional<QString> createdBy;
    std::optional<Instant> createdAt;
    QList<PollOption> options; // by position
    qint64 totalVotes = 0;
    qint64 voterCount = 0;
    QStringList myVotes;

    static Poll fromJson(const Json& json);
    // From a poll message's metadata ("poll_id" and a "poll" object); none otherwise.
    static std::optional<Poll> fromMetadata(const Json* metadata);

    qint64 maxVoteCount() const;
    bool isSelected(const QString& optionId) const;

    struct Changes
    {
        std::optional<QList<PollOption>> options;
        std::optional<QStringList> myVotes;
        std::optional<qint64> totalVotes;
        std::optional<qint64> voterCount;
    };
    Poll copyWith(const Changes& changes) const;

    // Message id, room id, creator and creation time take no part.
    bool operator==(const Poll& other) const;
};

struct PollVoter
{
    QString userId;
    QString name = QStringLiteral("Unknown");
    std::optional<QString> avatarUrl;
    std::optional<Instant> votedAt;

    static PollVoter fromJson(const Json& json);
};

struct PollVotersOption
{
    QString id;
    QString text;
    QList<PollVoter> voters;

    static PollVotersOption fromJson(const Json& json);
};

// Who voted for what. The answer must name its "poll_id"; it is not kept.
struct PollVoters
{
    qint64 voterCount = 0;
    qint64 memberCount = 0;
    QList<PollVotersOption> options;

    static PollVoters fromJson(const Json& json);
};

size_t qHash(const Poll& poll, size_t seed = 0);
size_t qHash(const PollOption& option, size_t seed = 0);

} // namespace tolvik
