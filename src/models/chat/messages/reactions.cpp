#include "models/chat/messages/reactions.h"

#include "utils/json/json.h"

namespace tolvik {

MessageReactions parseReactionMap(const Json& value)
{
    MessageReactions reactions;
    if (!value.is_object())
        return reactions;
    for (const auto& [key, people] : value.items()) {
        if (!people.is_array())
            continue;
        QStringList ids;
        for (const Json& person : people) {
            if (person.is_string())
                ids.append(qStringFromUtf8(person.get_ref<const std::string&>()));
        }
        if (!ids.isEmpty())
            reactions.insert(qStringFromUtf8(key), ids);
    }
    return reactions;
}

MessageReactions toggledReaction(const MessageReactions& reactions, const QString& emoji, const QString& userId,
                                 bool add)
{
    MessageReactions result = reactions;
    QStringList people = result.value(emoji);
    people.removeOne(userId);
    if (add)
        people.append(userId);
    if (people.isEmpty())
        result.remove(emoji);
    else
        result.insert(emoji, people);
    return result;
}

} // namespace tolvik
