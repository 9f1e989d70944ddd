#include "models/chat/rooms/chat_participant.h"

#include "core/chat/chat_wire_readers.h"
#include "models/common/apply_change.h"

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
    applyChange(copy.name, changes.name);
    applyChange(copy.avatar, changes.avatar);
    applyChange(copy.membershipClass, changes.membershipClass);
    applyChange(copy.accessLevel, changes.accessLevel);
    applyChange(copy.seatFloors, changes.seatFloors);
    return copy;
}

} // namespace tolvik

template class QList<tolvik::ChatParticipant>;
