#pragma once

#include "models/calendar/availability.h"
#include "utils/json/json.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the scheduling commands of the meetings backend answer: guest booking links, the open
// times of a proposal, the public booking page and hidden busy blocks.
namespace tolvik {

// The addresses a save or a resend mailed a guest link to, and those it could not.
struct GuestLinksSent
{
    QStringList sent;
    QStringList failed;

    // None unless `value` is an object; any list element is taken as text.
    static std::optional<GuestLinksSent> fromJson(const Json& value);
    bool operator==(const GuestLinksSent&) const = default;
};

enum class GuestLinkStatus { notSent, sent, claimed, revoked, expired };

// One guest's booking link of a proposal.
struct GuestLinkState
{
    QString email;
    GuestLinkStatus status = GuestLinkStatus::notSent;

    // None unless an object whose "email" is non-empty text; an unknown "status" is notSent.
    static std::optional<GuestLinkState> fromJson(const Json& value);
    bool operator==(const GuestLinkState&) const = default;
};

// The answer to revoking or resending one link.
struct GuestLinkChange
{
    std::optional<GuestLinkState> link;
    std::optional<GuestLinksSent> sent;
    QStringList removedUserIds;

    static GuestLinkChange fromJson(const Json& answer);
    bool operator==(const GuestLinkChange&) const = default;
};

// An edit of a meeting proposal; only the fields set are sent.
struct ProposalChange
{
    std::optional<QString> title;
    std::optional<QStringList> participantIds;
    std::optional<QStringList> inviteEmails;
    std::optional<int> durationMinutes;

    Json toJson() const;
    // Each field of `later` where it is set, else this one's.
    ProposalChange merge(const ProposalChange& later) const;
    bool operator==(const ProposalChange&) const = default;
};

struct ProposalOpenTimes
{
    QList<AvailabilitySlot> best;
    QList<AvailabilitySlot> others;
    bool operator==(const ProposalOpenTimes&) const = default;
};

// "best" and "other_times" of a check-time answer: objects whose "open" is true and whose "start"
// and "end" are text, each an open slot with nobody busy.
ProposalOpenTimes proposalOpenTimesFromJson(const Json& answer);

// The user's public booking page.
struct BookingPageSettings
{
    std::optional<QString> slug;
    std::optional<QString> url;
    bool enabled = false;
    QList<int> durations{30};
    int horizonDays = 14;
    int bufferMinutes = 0;
    int minNoticeMinutes = 60;

    static BookingPageSettings fromJson(const Json& value);
    bool operator==(const BookingPageSettings&) const = default;
};

// One calendar item named for its busy time: its id and its kind ("meeting", "task", or a
// connected calendar's source).
struct HiddenBusyBlock
{
    QString eventId;
    QString source;
    bool operator==(const HiddenBusyBlock&) const = default;
};

inline size_t qHash(const HiddenBusyBlock& block, size_t seed = 0)
{
    return qHashMulti(seed, block.eventId, block.source);
}

struct HiddenBusyPage
{
    QList<HiddenBusyBlock> items;
    std::optional<QString> nextCursor;

    // Items whose "source" and "event_id" are both text; "next_cursor" when it is text.
    static HiddenBusyPage fromJson(const Json& answer);
    bool operator==(const HiddenBusyPage&) const = default;
};

} // namespace tolvik
