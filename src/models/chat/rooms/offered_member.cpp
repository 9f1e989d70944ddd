#include "models/chat/rooms/offered_member.h"

namespace tolvik {

ChatParticipant offeredMember(QString id, QString name, std::optional<QString> avatar)
{
    ChatParticipant member;
    member.id = std::move(id);
    member.name = std::move(name);
    member.avatar = std::move(avatar);
    member.isOnline = false;
    member.isTyping = false;
    member.isMuted = false;
    member.isPinned = false;
    member.isOrchestrator = false;
    member.membershipClass = QStringLiteral("internal");
    member.accessLevel = QStringLiteral("participate");
    return member;
}

} // namespace tolvik
