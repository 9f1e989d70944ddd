#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatParticipant;

// A person an event note names, spelled as the note spells it.
struct EventNotePerson
{
    QString id;
    QString name;
    bool operator==(const EventNotePerson&) const = default;
};

// A stretch of a note's text, plain or naming one person.
struct EventNoteRun
{
    std::optional<QString> personId;
    QString text;
    bool operator==(const EventNoteRun&) const = default;
};

// The people a note names: its "ephemeral" "people", else its actor and
// targets named from the room's participants, else the mover of a moved-messages note.
QList<EventNotePerson> eventNotePeople(const ChatMessage& message, const QList<ChatParticipant>& participants);
// The text cut into plain runs and runs of a person (longest names first,
// overlapping occurrences skipped); joined they give the text back.
QList<EventNoteRun> eventNoteRuns(const QString& text, const QList<EventNotePerson>& people);

} // namespace tolvik
