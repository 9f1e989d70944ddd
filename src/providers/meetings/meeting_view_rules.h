#pragma once

#include "models/meetings/scheduled_call.h"
#include "utils/time/instant.h"

#include <QDateTime>
#include <QTimeZone>
#include <QList>
#include <QString>

#include <optional>

// What the meeting details, the upcoming rows and the schedule dialog show of a meeting, decided
// from values so that each surface only draws.
namespace tolvik {

// "2:00 PM": a 12-hour dial (0 and 12 read 12), two-digit minutes, "AM" before noon.
QString meetingClockText(const QTime& local);
// "2:00 PM – 3:30 PM · 90 min", "9:00 AM – 11:00 AM · 2 hr"; without an end the start's clock,
// with " · now" once started. Local time.
QString meetingTimeRange(Instant start, std::optional<Instant> end, bool started);
// The day part of the meeting's time label, ", ", then its range.
QString meetingDetailsTimeLine(const ScheduledCall& meeting, Instant now);

// Completed, missed and cancelled meetings have ended; a scheduled one once its end has passed.
bool meetingHasEnded(const ScheduledCall& meeting, Instant now);

struct MeetingDetailsActions
{
    bool join = false;
    bool copyLink = false;
    bool reschedule = false;
    bool edit = false;
    bool inviteByEmail = false;

    bool operator==(const MeetingDetailsActions&) const = default;
};
MeetingDetailsActions meetingDetailsActions(const ScheduledCall& meeting, bool mayEdit, bool smartScheduling,
                                            Instant now);

// "From your Google Calendar", "From an emailed invite", else "Posted in <room> · Scheduled by <name>"
// ("Recorded by" for a device recording; no "Posted in" without a room name).
QString meetingContextLine(const ScheduledCall& meeting, const std::optional<QString>& roomName,
                           const QString& organizerName);

// The upcoming row's menu entries, in their order.
enum class MeetingRowEntry { details, reschedule, edit, invite, separator, cancel, discard };
QString meetingRowEntryLabel(MeetingRowEntry entry);
QString meetingRowEntryId(MeetingRowEntry entry);

struct MeetingRowFacts
{
    bool pending = false;
    bool failed = false;
    bool editFailed = false;
    bool mayEdit = false;
    bool mayReschedule = false;
    bool hideRoomName = false;
    std::optional<QString> roomName;
};

struct MeetingRowView
{
    QString timeLine;   // "Ongoing" while live
    QString subtitle;   // the room name, empty when not shown
    bool live = false;
    bool joinShown = false;
    bool joinPrimary = false;
    bool retrySchedule = false;
    bool retryEdit = false;
    QList<MeetingRowEntry> menu;

    bool operator==(const MeetingRowView&) const = default;
};
MeetingRowView meetingRowView(const ScheduledCall& meeting, const MeetingRowFacts& facts, Instant now);

// The start of the current hour plus 30 minutes up to minute 29, else the start of the next hour.
QDateTime nextHalfHour(const QDateTime& local);

// The height of the invite suggestions for the height the panel offers: 86, 138 or 190 points
// (1 to 3 rows of 52 and 34 of captions), 240 when unbounded.
int inviteSuggestionListHeight(double offered);

// The fixed room's line of the schedule dialog.
QString scheduleDialogRoomLine(bool viewerIsGuest, bool roomHasGuests, bool includeGuests);

} // namespace tolvik
