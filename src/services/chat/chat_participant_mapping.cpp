#include "services/chat/chat_participant_mapping.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

ChatParticipant mapToChatParticipant(const Json& entry)
{
    ChatParticipant p;
    p.id = readActorId(entry).value_or(QString());
    p.name = JsonRead::text(entry, "user_name").value_or(QString());
    p.avatar = JsonRead::text(entry, "user_avatar");
    p.isOnline = readField<bool>(entry, "is_online");
    p.isTyping = readField<bool>(entry, "is_typing");
    p.isMuted = readField<bool>(entry, "is_muted");
    p.isPinned = readField<bool>(entry, "is_pinned");
    p.isOrchestrator = readField<bool>(entry, "is_orchestrator");
    if (const Json* lastSeen = JsonRead::field(entry, "last_seen")) {
        const auto text = JsonRead::text(*lastSeen);
        const auto parsed = text ? parseIsoLenient(*text, ZonelessAs::Local) : std::nullopt;
        if (!parsed)
            throw ChatFormatError("participant last_seen is not a time");
        p.lastSeen = parsed;
    }
    if (const auto joinedAt = JsonRead::text(entry, "joined_at"))
        p.joinedAt = parseIsoLenient(*joinedAt, ZonelessAs::Local);
    p.membershipClass = JsonRead::text(entry, "membership_class").value_or(QStringLiteral("internal"));
    p.accessLevel = JsonRead::text(entry, "access_level").value_or(QStringLiteral("participate"));
    p.seatFloors = SeatFloors::fromRow(entry);
    p.actorKind = readActorKind(entry);
    p.purposeBuiltSeat = readPurposeBuiltSeat(entry);
    return p;
}

} // namespace tolvik
