#pragma once

#include "core/chat/seat_floors.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One member of a room: a person or an agent, as rosters and the cache give it.
struct ChatParticipant
{
    QString id; // the actor id
    QString name;
    std::optional<QString> avatar;
    std::optional<bool> isOnline;
    std::optional<Instant> lastSeen;
    std::optional<bool> isTyping;
    std::optional<bool> isMuted;
    std::optional<bool> isPinned;
    std::optional<Instant> joinedAt;
    std::optional<QString> actorKind;
    QString membershipClass = QStringLiteral("internal"); // or "external"
    QString accessLevel = QStringLiteral("participate");  // or "view"
    std::optional<SeatFloors> seatFloors;
    std::optional<bool> isOrchestrator;
    bool purposeBuiltSeat = false;

    bool isAgent() const;
    bool isExternalMember() const;
    bool canPost() const;

    struct Changes
    {
        std::optional<QString> name;
        std::optional<QString> avatar;
        std::optional<QString> membershipClass;
        std::optional<QString> accessLevel;
        std::optional<SeatFloors> seatFloors;
    };
    // An absent value keeps the field.
    ChatParticipant copyWith(const Changes& changes) const;

    bool operator==(const ChatParticipant&) const = default;
};

} // namespace tolvik

// Lists of these are everywhere; their members compile once, in chat_participant.cpp.
extern template class QList<tolvik::ChatParticipant>;
