#include "models/chat/chat_participant.h"

#include "core/chat/chat_wire_readers.h"

namespace tolvik {

bool ChatParticipant::isAgent() const
{
    return isAgentActor(actorKind);
}

bool ChatParticipant::isExternalMember() const
{
    return membershipClass == QLatin1String("external");
}

bool ChatParticipant::canPost() const
{
    return accessLevel != QLatin1String("view");
}

ChatParticipant ChatParticipant::copyWith(const Changes& changes) const
{
    ChatParticipant copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.avatar)
        copy.avatar = changes.avatar;
    if (changes.membershipClass)
        copy.membershipClass = *changes.membershipClass;
    if (changes.accessLevel)
        copy.accessLevel = *changes.accessLevel;
    if (changes.seatFloors)
        copy.seatFloors = changes.seatFloors;
    return copy;
}

} // namespace tolvik
