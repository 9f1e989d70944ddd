#include "models/chat/messages/poll.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>

#include <algorithm>

namespace tolvik {
namespace {

QString pollRequiredText(const Json& json, std::string_view key)
{
    const auto text = JsonRead::text(json, key);
    if (!text)
        throw ChatFormatError("poll " + std::string(key) + " is not text");
    return *text;
}

std::optional<QString> pollOptionalText(const Json& json, std::string_view key)
{
    return JsonRead::text(json, key);
}

// Absent gives none; present it must be text, and unparseable text gives none.
std::optional<Instant> pollTime(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw ChatFormatError("poll " + std::string(key) + " is not text");
    return parseIsoLenient(*JsonRead::text(*value), ZonelessAs::Utc);
}

qint64 pollCount(const Json& json, std::string_view key)
{
    return JsonRead::truncatedInteger(json, key).value_or(0);
}

// Every element in its text form ("a", 3 -> "3").
QStringList pollTextForms(const Json& json, std::string_view key)
{
    QStringList out;
    const Json* list = JsonRead::field(json, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& item : *list)
        out.append(displayText(item));
    return out;
}

void pollSortOptions(QList<PollOption>& options)
{
    std::stable_sort(options.begin(), options.end(),
                     [](const PollOption& a, const PollOption& b) { return a.position < b.position; });
}

} // namespace

PollOption PollOption::fromJson(const Json& json)
{
    PollOption option;
    option.id = pollRequiredText(json, "id");
    option.text = pollOptionalText(json, "text").value_or(QString());
    option.position = pollCount(json, "position");
    option.voteCount = pollCount(json, "vote_count");
    option.voters = pollTextForms(json, "voters");
    return option;
}

PollOption PollOption::copyWith(std::optional<qint64> newVoteCount, std::optional<QStringList> newVoters) const
{
    PollOption copy = *this;
    if (newVoteCount)
        copy.voteCount = *newVoteCount;
    if (newVoters)
        copy.voters = *newVoters;
    return copy;
}

Poll Poll::fromJson(const Json& json)
{
    Poll poll;
    for (const Json& option : JsonRead::objectList(json, "options"))
        poll.options.append(PollOption::fromJson(option));
    pollSortOptions(poll.options);
    poll.id = pollRequiredText(json, "id");
    poll.messageId = pollOptionalText(json, "message_id");
    poll.roomId = pollOptionalText(json, "room_id");
    poll.question = pollOptionalText(json, "question").value_or(QString());
    poll.createdBy = pollOptionalText(json, "created_by");
    poll.allowMultiple = JsonRead::boolean(json, "allow_multiple").value_or(false);
    poll.createdAt = pollTime(json, "created_at");
    poll.totalVotes = pollCount(json, "total_votes");
    poll.voterCount = pollCount(json, "voter_count");
    poll.myVotes = pollTextForms(json, "my_votes");
    return poll;
}

std::optional<Poll> Poll::fromMetadata(const Json* metadata)
{
    if (!metadata)
        return std::nullopt;
    const auto pollId = JsonRead::text(*metadata, "poll_id");
    const Json* object = JsonRead::object(*metadata, "poll");
    if (!pollId || !object)
        return std::nullopt;
    Poll poll;
    poll.id = *pollId;
    for (const Json& item : JsonRead::objectList(*object, "options")) {
        PollOption option;
        option.id = pollRequiredText(item, "id");
        option.text = pollOptionalText(item, "text").value_or(QString());
        option.position = pollCount(item, "position");
        poll.options.append(option);
    }
    pollSortOptions(poll.options);
    poll.question = pollOptionalText(*object, "question").value_or(QString());
    poll.allowMultiple = JsonRead::boolean(*object, "allow_multiple").value_or(false);
    return poll;
}

qint64 Poll::maxVoteCount() const
{
    qint64 highest = 0;
    for (const PollOption& option : options)
        highest = std::max(highest, option.voteCount);
    return highest;
}

bool Poll::isSelected(const QString& optionId) const
{
    return myVotes.contains(optionId);
}

Poll Poll::copyWith(const Changes& changes) const
{
    Poll copy = *this;
    if (changes.options)
        copy.options = *changes.options;
    if (changes.myVotes)
        copy.myVotes = *changes.myVotes;
    if (changes.totalVotes)
        copy.totalVotes = *changes.totalVotes;
    if (changes.voterCount)
        copy.voterCount = *changes.voterCount;
    return copy;
}

bool Poll::operator==(const Poll& other) const
{
    return id == other.id && question == other.question && allowMultiple == other.allowMultiple
           && totalVotes == other.totalVotes && voterCount == other.voterCount && options == other.options
           && myVotes == other.myVotes;
}

PollVoter PollVoter::fromJson(const Json& json)
{
    PollVoter voter;
    voter.userId = pollRequiredText(json, "user_id");
    voter.name = pollOptionalText(json, "name").value_or(QStringLiteral("Unknown"));
    voter.avatarUrl = pollOptionalText(json, "avatar_url");
    voter.votedAt = pollTime(json, "voted_at");
    return voter;
}

PollVotersOption PollVotersOption::fromJson(const Json& json)
{
    PollVotersOption option;
    option.id = pollRequiredText(json, "id");
    option.text = pollOptionalText(json, "text").value_or(QString());
    for (const Json& voter : JsonRead::objectList(json, "voters"))
        option.voters.append(PollVoter::fromJson(voter));
    return option;
}

PollVoters PollVoters::fromJson(const Json& json)
{
    pollRequiredText(json, "poll_id");
    PollVoters voters;
    voters.voterCount = pollCount(json, "voter_count");
    voters.memberCount = pollCount(json, "member_count");
    for (const Json& option : JsonRead::objectList(json, "options"))
        voters.options.append(PollVotersOption::fromJson(option));
    return voters;
}

size_t qHash(const Poll& poll, size_t seed)
{
    return qHashMulti(seed, poll.id, poll.question, poll.allowMultiple, poll.totalVotes, poll.voterCount);
}

size_t qHash(const PollOption& option, size_t seed)
{
    return qHashMulti(seed, option.id, option.text, option.position, option.voteCount);
}

} // namespace tolvik
