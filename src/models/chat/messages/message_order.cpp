#include "models/chat/messages/message_order.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_placements.h"

#include <optional>

namespace tolvik {

int compareBySeq(const ChatMessage& a, const ChatMessage& b)
{
    const Instant atA = positionTimeOf(a);
    const Instant atB = positionTimeOf(b);
    if (atA != atB)
        return atA < atB ? -1 : 1;
    const std::optional<qint64> seqA = a.placementSeqId ? a.placementSeqId : a.serverSeqId;
    const std::optional<qint64> seqB = b.placementSeqId ? b.placementSeqId : b.serverSeqId;
    if (seqA && seqB) {
        if (*seqA != *seqB)
            return *seqA < *seqB ? -1 : 1;
    } else if (seqA || seqB) {
        return seqA ? -1 : 1;
    }
    return a.id.compare(b.id);
}

} // namespace tolvik
