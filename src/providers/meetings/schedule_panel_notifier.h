#pragma once

#include "core/meetings/schedule_meeting_logic.h"
#include "models/calendar/availability.h"
#include "models/user/user.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/meetings/meetings_notifier.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// One person or e-mail guest on the schedule panel's list.
struct ScheduleInvitee
{
    QString key; // a person's user id, a guest's lower-cased e-mail
    std::optional<QString> userId;
    std::optional<QString> email;
    QString name;
    std::optional<QString> avatarUrl;
    bool operator==(const ScheduleInvitee&) const = default;
};

enum class ScheduleBookingKind { schedule, move, save };
enum class ScheduleBookingStatus { pending, booked, failed, undoing };

// One press of the panel's main button.
struct ScheduleBooking
{
    int serial = 0; // tells a newer press from the one a late answer belongs to
    QString localId;
    ScheduleBookingKind kind = ScheduleBookingKind::schedule;
    Instant start;
    Instant end;
    int inviteeCount = 1; // the active invitees and the organizer
    ScheduleBookingStatus status = ScheduleBookingStatus::pending;
    std::optional<ScheduledCall> meeting; // what came back
    bool operator==(const ScheduleBooking&) const = default;
};

struct SchedulePanelState
{
    QString title;
    QString description;
    QList<ScheduleInvitee> invitees; // everyone ever added, removed ones too
    QSet<QString> seededMemberIds;
    QSet<QString> removed;
    int duration = 30;
    Instant weekStart;
    std::optional<AvailabilitySlot> picked;
    bool alsoInviteGuests = false;
    bool addOpen = false;
    std::optional<ScheduleBooking> booking;

    QList<ScheduleInvitee> active() const;
    bool operator==(const SchedulePanelState&) const = default;
};

// A title and description change of an edit; each none when unchanged.
struct ScheduleDetailEdits
{
    std::optional<QString> description;
    std::optional<QString> title;
    bool operator==(const ScheduleDetailEdits&) const = default;
};

// The meeting's length in whole minutes; a meeting without an end lasts an hour.
int scheduledLengthOf(const ScheduledCall& meeting);

// What the panel asks of the meetings state (the window's MeetingsNotifier; tests give fakes).
struct ScheduleBookingOps
{
    std::function<QString()> newLocalId;
    std::function<QCoro::Task<std::optional<ScheduledCall>>(MeetingRequest)> schedule;
    std::function<QCoro::Task<std::optional<ScheduledCall>>(QString localId)> retrySchedule;
    std::function<void(QString localId)> discard;
    std::function<QCoro::Task<std::optional<ScheduledCall>>(QString id, MeetingChange)> update;
    std::function<QCoro::Task<bool>(QString id)> cancel;
    // Puts an edited meeting back on undo; update is used when none is given.
    std::function<QCoro::Task<std::optional<ScheduledCall>>(QString id, MeetingChange)> restore;
};

// Who is scheduling and where: read once when the panel opens.
struct SchedulePanelContext
{
    std::optional<QString> userId;
    std::optional<QString> teamId;
    QList<ChatParticipant> roomParticipants; // empty when not loaded
    // The user cache's record of an id, when it has one.
    std::function<std::optional<User>(const QString&)> cachedUser;
    Instant now;
};

// The schedule panel's state: who is invited, how long, which slot, and the booking of the
// main button with its undo, retry and discard.
class SchedulePanelNotifier final : public StateNotifier<SchedulePanelState>
{
public:
    SchedulePanelNotifier(SchedulePanelRequest request, SchedulePanelContext context, ScheduleBookingOps ops);

    const SchedulePanelRequest& request() const { return _request; }
    // Another meetings state to book through (a gallery's fixed answers).
    void setOps(ScheduleBookingOps ops) { _ops = std::move(ops); }
    bool editMode() const { return _request.meeting.has_value(); }
    // No booking or a failed one: the form can change.
    bool fieldsEnabled() const;
    // A new meeting whose form can change: invitees can be added, removed and restored.
    bool editable() const;
    bool viewerIsGuest() const;
    // The organizer and every invitee key, removed ones too.
    QSet<QString> takenKeys() const;

    void setTitle(const QString& title);
    void setDescription(const QString& description);
    void addPerson(const InvitePerson& person);
    void addEmail(const QString& text);
    void remove(const QString& key);
    void restoreRemoved();
    void setDuration(int minutes);
    // A typed custom length: a whole number clamped to 5..480; anything else changes nothing.
    void setCustomDuration(const QString& text);
    void pick(const AvailabilitySlot& slot);
    void setAlsoInviteGuests(bool on);
    void setAddOpen(bool open);
    void showWeek(int offset); // weeks from the current one, never before it

    ScheduleDetailEdits detailEdits() const;
    bool hasDetailEdits() const;
    bool canBook() const;
    // What the availability card is asked about: the week, every invitee ever added (removed ones
    // too, so removing someone asks nothing new), the length and, when editing, the meeting.
    AvailabilityQuery availabilityQuery() const;
    // The weeks after the current one the card shows; never before it.
    int weekOffset() const;
    // The main button; nothing while a booking is pending or nothing would be sent.
    [[nodiscard]] QCoro::Task<void> book();
    [[nodiscard]] QCoro::Task<void> retry();
    [[nodiscard]] QCoro::Task<void> undo();
    void discard();

    // Run once for each booking or save that came back.
    std::function<void()> onBooked;

private:
    void changed(const std::function<void(SchedulePanelState&)>& edit);
    void settle(int serial, std::optional<ScheduledCall> meeting);
    [[nodiscard]] QCoro::Task<void> takeBack(ScheduleBooking booking);
    MeetingRequest scheduleRequest(const ScheduleBooking& booking) const;

    SchedulePanelRequest _request;
    SchedulePanelContext _context;
    ScheduleBookingOps _ops;
    Instant _currentWeek;
    int _serial = 0;
};

// The holder over the window's meetings state and signed-in session.
std::unique_ptr<SchedulePanelNotifier> makeSchedulePanelNotifier(StateContainer& container, SchedulePanelRequest request);

} // namespace tolvik
