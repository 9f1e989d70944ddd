#include "models/chat/messages/event_note_people.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/messages/message_moves.h"

#include <QHash>

#include <algorithm>

namespace tolvik {

QList<EventNotePerson> eventNotePeople(const ChatMessage& message, const QList<ChatParticipant>& participants)
{
    const Json* ephemeral = nullptr;
    if (message.metadata && message.metadata->is_object()) {
        const auto it = message.metadata->find("ephemeral");
        if (it != message.metadata->end() && it->is_object())
            ephemeral = &*it;
    }
    if (!ephemeral) {
        const std::optional<MovedMarker> marker = movedMarkerOf(message);
        if (!marker || message.senderName.trimmed().isEmpty())
            return {};
        return {{marker->movedByActorId.value_or(message.senderId), message.senderName}};
    }
    QList<EventNotePerson> people;
    if (const auto list = ephemeral->find("people"); list != ephemeral->end() && list->is_array()) {
        for (const Json& entry : *list)
            if (entry.is_object() && entry.contains("id") && entry["id"].is_string() && entry.contains("name") &&
                entry["name"].is_string())
                people.push_back({QString::fromStdString(entry["id"].get<std::string>()),
                                  QString::fromStdString(entry["name"].get<std::string>())});
        return people;
    }
    QStringList ids;
    if (const auto actor = ephemeral->find("actor_id"); actor != ephemeral->end() && actor->is_string())
        ids << QString::fromStdString(actor->get<std::string>());
    if (const auto targets = ephemeral->find("target_ids"); targets != ephemeral->end() && targets->is_array())
        for (const Json& target : *targets)
            if (target.is_string())
                ids << QString::fromStdString(target.get<std::string>());
    QHash<QString, QString> names;
    for (const ChatParticipant& participant : participants)
        names.insert(participant.id, participant.name);
    for (const QString& id : ids) {
        const QString name = names.value(id);
        if (!name.trimmed().isEmpty())
            people.push_back({id, name});
    }
    return people;
}

QList<EventNoteRun> eventNoteRuns(const QString& text, const QList<EventNotePerson>& people)
{
    struct NameRange
    {
        qsizetype start;
        qsizetype end;
        QString id;
    };
    QList<EventNotePerson> ordered = people;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const EventNotePerson& a, const EventNotePerson& b) { return a.name.size() > b.name.size(); });
    QList<NameRange> found;
    for (const EventNotePerson& person : ordered) {
        if (person.name.isEmpty())
            continue;
        for (qsizetype at = text.indexOf(person.name); at >= 0; at = text.indexOf(person.name, at + person.name.size())) {
            const NameRange range{at, at + person.name.size(), person.id};
            const bool overlaps = std::any_of(found.begin(), found.end(), [&](const NameRange& other) {
                return range.start < other.end && other.start < range.end;
            });
            if (!overlaps)
                found.push_back(range);
        }
    }
    std::sort(found.begin(), found.end(), [](const NameRange& a, const NameRange& b) { return a.start < b.start; });
    QList<EventNoteRun> runs;
    qsizetype offset = 0;
    for (const NameRange& range : found) {
        if (range.start > offset)
            runs.push_back({std::nullopt, text.mid(offset, range.start - offset)});
        runs.push_back({range.id, text.mid(range.start, range.end - range.start)});
        offset = range.end;
    }
    if (offset < text.size())
        runs.push_back({std::nullopt, text.mid(offset)});
    return runs;
}

} // namespace tolvik
