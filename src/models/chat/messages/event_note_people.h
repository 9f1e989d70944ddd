#pragma once

#include "models/chat/agents/event_note_run.h"

#include <QList>
#include <QString>

namespace tolvik {

struct ChatMessage;
struct ChatParticipant;

// The people a note names: its "ephemeral" "people", else its actor and
// targets named from the room's participants, else the mover of a moved-messages note.
QList<EventNotePerson> eventNotePeople(const ChatMessage& message, const QList<ChatParticipant>& participants);
// The text cut into plain runs and runs of a person (longest names first,
// overlapping occurrences skipped); joined they give the text back.
QList<EventNoteRun> eventNoteRuns(const QString& text, const QList<EventNotePerson>& people);

} // namespace tolvik
