#include "models/chat/composer/mention_seating_outcome.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {
namespace {

const Json* seatingList(const Json& response, std::string_view key)
{
    const Json* list = JsonRead::field(response, key);
    if (list && !list->is_array())
        throw ChatFormatError("send answer " + std::string(key) + " is not a list");
    return list;
}

QString seatingTextForm(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    return value ? displayText(*value) : QString();
}

} // namespace

QString UnseatedMention::reasonPhrase() const
{
    return reason == QLatin1String("not_in_team") ? QStringLiteral("isn't in this workspace")
                                                   : QStringLiteral("can't be added to this chat");
}

MentionSeatingOutcome MentionSeatingOutcome::fromSendResponse(const Json& response,
                                                              const QList<MessageMention>& mentions,
                                                              const QString& roomId)
{
    MentionSeatingOutcome outcome;
    outcome.roomId = roomId;
    if (const Json* seated = seatingList(response, "seated_actor_ids"))
        outcome.seatedActorIds = JsonRead::stringList(*seated);
    if (const Json* unseated = seatingList(response, "unseated_mentions")) {
        for (const Json& item : *unseated) {
            if (!item.is_object())
                continue;
            const QString actor = seatingTextForm(item, "actor_id");
            if (actor.isEmpty())
                continue;
            QString shown = actor;
            for (const MessageMention& mention : mentions) {
                if (mention.userId() == actor && !mention.username().isEmpty()) {
                    shown = mention.username();
                    break;
                }
            }
            outcome.unseatedMentions.append({shown, seatingTextForm(item, "reason")});
        }
    }
    if (const Json* failures = seatingList(response, "share_failures")) {
        for (const Json& item : *failures) {
            if (item.is_object())
                outcome.shareFailures.append(JsonRead::text(item, "title"));
        }
    }
    return outcome;
}

bool MentionSeatingOutcome::isEmpty() const
{
    return seatedActorIds.isEmpty() && unseatedMentions.isEmpty() && shareFailures.isEmpty();
}

} // namespace tolvik
