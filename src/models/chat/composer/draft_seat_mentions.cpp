#include "models/chat/composer/draft_seat_mentions.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {
namespace {

bool draftSeatBoundary(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t');
}

// A stored value as text: strings as they are, other values in their text form;
// missing or null gives nothing.
std::optional<QString> draftSeatText(const Json& entry, std::string_view key)
{
    const Json* value = JsonRead::field(entry, key);
    if (!value)
        return std::nullopt;
    if (auto text = JsonRead::text(*value))
        return text;
    return displayText(*value);
}

} // namespace

bool draftMentionsName(const QString& text, const QString& name)
{
    if (name.isEmpty())
        return false;
    const QString needle = QLatin1Char('@') + name;
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
        const qsizetype end = at + needle.size();
        const bool before = at == 0 || draftSeatBoundary(text.at(at - 1));
        const bool after = end == text.size() || draftSeatBoundary(text.at(end));
        if (before && after)
            return true;
    }
    return false;
}

QList<ChatParticipant> retainedSeatMentions(const QList<ChatParticipant>& seatMentions, const QString& text)
{
    QList<ChatParticipant> kept;
    for (const ChatParticipant& person : seatMentions) {
        if (draftMentionsName(text, person.name))
            kept.append(person);
    }
    return kept;
}

std::optional<QString> encodeDraftSeatMentions(const QList<ChatParticipant>& seatMentions)
{
    if (seatMentions.isEmpty())
        return std::nullopt;
    Json list = Json::array();
    for (const ChatParticipant& person : seatMentions) {
        Json entry = Json::object();
        entry["id"] = person.id;
        entry["name"] = person.name;
        if (person.actorKind)
            entry["actor_kind"] = *person.actorKind;
        list.push_back(std::move(entry));
    }
    return toJsonString(list);
}

QList<ChatParticipant> decodeDraftSeatMentions(const std::optional<QString>& json)
{
    QList<ChatParticipant> people;
    if (!json || json->isEmpty())
        return people;
    const std::optional<Json> list = parseJson(*json);
    if (!list || !list->is_array())
        return people;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        const QString id = draftSeatText(entry, "id").value_or(QString());
        const QString name = draftSeatText(entry, "name").value_or(QString());
        if (id.isEmpty() || name.isEmpty())
            continue;
        ChatParticipant person;
        person.id = id;
        person.name = name;
        person.actorKind = draftSeatText(entry, "actor_kind");
        person.isOnline = false;
        person.isTyping = false;
        person.isMuted = false;
        person.isPinned = false;
        person.isOrchestrator = false;
        people.append(person);
    }
    return people;
}

} // namespace tolvik
