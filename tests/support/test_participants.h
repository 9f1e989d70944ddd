#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QString>

namespace tolvik::test {

// A room member by id and name; `agent` marks an agent actor.
inline ChatParticipant testParticipant(const QString& id, const QString& name, bool agent = false)
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    if (agent)
        person.actorKind = QStringLiteral("agent");
    return person;
}

} // namespace tolvik::test
