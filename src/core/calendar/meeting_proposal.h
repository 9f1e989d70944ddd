#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

enum class ProposalStatus { open, booked, dismissed };

// An agent's meeting proposal as its chat message's metadata describes it.
struct MeetingProposalCardData
{
    QString proposalId;
    QString title = QStringLiteral("Meeting");
    QStringList participantIds;
    int inviteEmailCount = 0;
    int durationMinutes = 30;
    Instant windowStart;
    Instant windowEnd;
    bool spotted = false; // noticed in the conversation rather than asked for
    std::optional<QString> rescheduleMeetingId;
    bool guestsPick = false; // "picker": "guests"
    ProposalStatus status = ProposalStatus::open;
    std::optional<Instant> bookedStart;
    std::optional<Instant> bookedEnd;
    std::optional<QString> bookedBy;
    std::optional<QString> bookedByName;
    bool replaced = false; // closed because a newer proposal was posted
    std::optional<QString> closedByName;

    // None unless "system_event" is "meeting_proposal" with a non-empty "proposal_id" and readable
    // "window_start" and "window_end"; none for a deleted message or an unreadable booked time.
    static std::optional<MeetingProposalCardData> fromMetadata(const Json& metadata, bool deleted = false);
    // A chat message's card (a ChatMessage, kept generic so this layer needs no chat types):
    // none for a deleted message or one without metadata.
    template <typename Message>
    static std::optional<MeetingProposalCardData> fromMessage(const Message& message)
    {
        if (message.isDeleted || !message.metadata)
            return std::nullopt;
        return fromMetadata(*message.metadata);
    }

    // The title, participant ids, invite count and length: a save is answered when this changes.
    QString editBasis() const;
    bool operator==(const MeetingProposalCardData&) const = default;
};

} // namespace tolvik
