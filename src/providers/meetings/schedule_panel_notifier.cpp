#include "providers/meetings/schedule_panel_notifier.h"

#include "core/calendar/calendar_days.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/window_owners.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/users/user_cache_notifier.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {
namespace {

constexpr qint64 kScheduleMinuteMicros = 60'000'000;

int scheduleClampedLength(qint64 minutes)
{
    return int(std::clamp<qint64>(minutes, 5, 480));
}

std::optional<User> scheduleCached(const SchedulePanelContext& context, const QString& id)
{
    return context.cachedUser ? context.cachedUser(id) : std::nullopt;
}

// A person by id, named and pictured as the user cache knows them.
ScheduleInvitee scheduleInviteeFor(const SchedulePanelContext& context, const QString& id, const QString& fallbackName)
{
    const std::optional<User> cached = scheduleCached(context, id);
    QString name = cached && !cached->displayName.trimmed().isEmpty() ? cached->displayName
                   : cached && !cached->email.isEmpty()               ? cached->email
                                                                      : fallbackName;
    return ScheduleInvitee{id, id, std::nullopt, name, cached ? cached->avatarUrl : std::nullopt};
}

void scheduleSeedInvitees(SchedulePanelState& state, const SchedulePanelRequest& request,
                          const SchedulePanelContext& context)
{
    const QString self = context.userId.value_or(QString());
    const QString member = QStringLiteral("Member");
    if (request.meeting) {
        for (const QString& id : request.meeting->participants) {
            if (id == self || id.isEmpty())
                continue;
            QString known = member;
            for (const CalendarPerson& person : request.meeting->people) {
                if (person.userId == id && !person.name.trimmed().isEmpty())
                    known = person.name;
            }
            state.invitees.append(scheduleInviteeFor(context, id, known));
        }
        for (const QString& email : request.meeting->invitedEmails) {
            const QString key = email.trimmed().toLower();
            state.invitees.append(ScheduleInvitee{key, std::nullopt, key, key, std::nullopt});
        }
        return;
    }
    if (!request.roomId.isEmpty() && !context.roomParticipants.isEmpty()) {
        for (const ChatParticipant& participant : context.roomParticipants) {
            if (participant.id == self || participant.isAgent() || participant.isExternalMember())
                continue;
            const std::optional<User> cached = scheduleCached(context, participant.id);
            const QString name = !participant.name.trimmed().isEmpty()                  ? participant.name
                                 : cached && !cached->displayName.trimmed().isEmpty() ? cached->displayName
                                                                                        : member;
            state.invitees.append(ScheduleInvitee{participant.id, participant.id, std::nullopt, name,
                                                  participant.avatar ? participant.avatar
                                                  : cached           ? cached->avatarUrl
                                                                     : std::nullopt});
            state.seededMemberIds.insert(participant.id);
        }
        return;
    }
    // Participants not loaded yet (or no room): the request's member ids, cached agents left out.
    for (const QString& id : request.memberIds) {
        if (id == self || id.isEmpty())
            continue;
        if (const std::optional<User> cached = scheduleCached(context, id); cached && cached->isAgent())
            continue;
        state.invitees.append(scheduleInviteeFor(context, id, member));
        if (!request.roomId.isEmpty())
            state.seededMemberIds.insert(id);
    }
}

bool scheduleHasKey(const SchedulePanelState& state, const QString& key)
{
    return std::any_of(state.invitees.begin(), state.invitees.end(),
                       [&](const ScheduleInvitee& invitee) { return invitee.key == key; });
}

// Free coroutines: their arguments live in the frame, not in a closure that may go first.
QCoro::Task<std::optional<ScheduledCall>> scheduleViaMeetings(QPointer<MeetingsNotifier> owner, MeetingRequest request)
{
    if (!owner)
        co_return std::nullopt;
    co_return co_await owner->scheduleMeeting(std::move(request));
}

QCoro::Task<std::optional<ScheduledCall>> retryViaMeetings(QPointer<MeetingsNotifier> owner, QString localId)
{
    if (!owner)
        co_return std::nullopt;
    co_return co_await owner->retrySchedule(std::move(localId));
}

QCoro::Task<std::optional<ScheduledCall>> updateViaMeetings(QPointer<MeetingsNotifier> owner, QString id,
                                                            MeetingChange change)
{
    if (!owner)
        co_return std::nullopt;
    co_return co_await owner->updateMeeting(std::move(id), std::move(change));
}

// Who sent a booking, for an undo that outlives the window's meetings holder: the account's id
// and a client holding the bearer it booked with (kept in memory only, for this undo).
struct ScheduleUndoAccount
{
    QString userId;
    std::shared_ptr<const ScheduledCallService> service;
};

// The account now signed in to the window, as it speaks at this moment.
std::optional<ScheduleUndoAccount> scheduleBookerNow(const QPointer<StateContainer>& window)
{
    AccountSession* session = window ? window->session() : nullptr;
    if (!session || session->userId().isEmpty() || !session->credentials().currentToken)
        return std::nullopt;
    const std::optional<QString> token = session->credentials().currentToken();
    if (!token)
        return std::nullopt;
    const QString bearer = *token;
    return ScheduleUndoAccount{
        session->userId(),
        std::make_shared<const ScheduledCallService>(
            BackendJsonClient([bearer]() -> std::optional<QString> { return bearer; }), session->userId())};
}

// The window's holder while it still speaks for the booking's account, else none.
MeetingsNotifier* scheduleSameAccount(const QPointer<MeetingsNotifier>& owner, const QPointer<StateContainer>& window,
                                      const ScheduleUndoAccount& account)
{
    if (!owner || owner->isDisposed() || !window)
        return nullptr;
    return window->read(signedInUserIdProvider).state() == std::optional<QString>(account.userId) ? owner.data() : nullptr;
}

// An undo is sent as the account that booked: through the window's holder while it is that
// account's, else straight through the account's own service, so switching accounts in between
// does not drop the cancel or the restore.
QCoro::Task<bool> cancelViaMeetings(QPointer<MeetingsNotifier> owner, QPointer<StateContainer> window,
                                    std::shared_ptr<std::optional<ScheduleUndoAccount>> booker, QString id)
{
    if (!booker->has_value())
        *booker = scheduleBookerNow(window);
    if (!booker->has_value())
        co_return false;
    const ScheduleUndoAccount account = **booker;
    if (MeetingsNotifier* same = scheduleSameAccount(owner, window, account))
        co_return co_await same->cancelMeeting(std::move(id));
    try {
        co_await account.service->cancelScheduledCall(std::move(id));
    } catch (const std::exception&) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<ScheduledCall>> restoreViaMeetings(QPointer<MeetingsNotifier> owner, QPointer<StateContainer> window,
                                                             std::shared_ptr<std::optional<ScheduleUndoAccount>> booker,
                                                             QString id, MeetingChange change)
{
    if (!booker->has_value())
        *booker = scheduleBookerNow(window);
    if (!booker->has_value())
        co_return std::nullopt;
    const ScheduleUndoAccount account = **booker;
    if (MeetingsNotifier* same = scheduleSameAccount(owner, window, account))
        co_return co_await same->updateMeeting(std::move(id), std::move(change));
    try {
        co_return co_await account.service->updateMeeting(std::move(id), std::move(change));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

QList<ScheduleInvitee> SchedulePanelState::active() const
{
    QList<ScheduleInvitee> out;
    for (const ScheduleInvitee& invitee : invitees) {
        if (!removed.contains(invitee.key))
            out.append(invitee);
    }
    return out;
}

int scheduledLengthOf(const ScheduledCall& meeting)
{
    const Instant end = meeting.scheduledEndAt.value_or(meeting.scheduledStart.plusMicros(60 * kScheduleMinuteMicros));
    return int(end.microsSince(meeting.scheduledStart) / kScheduleMinuteMicros);
}

SchedulePanelNotifier::SchedulePanelNotifier(SchedulePanelRequest request, SchedulePanelContext context,
                                             ScheduleBookingOps ops)
    : StateNotifier<SchedulePanelState>(SchedulePanelState{})
    , _request(std::move(request))
    , _context(std::move(context))
    , _ops(std::move(ops))
    , _currentWeek(startOfWeek(_context.now))
{
    SchedulePanelState initial;
    if (_request.meeting) {
        initial.title = _request.meeting->title;
        initial.description = _request.meeting->description.value_or(QString());
        initial.duration = scheduleClampedLength(scheduledLengthOf(*_request.meeting));
    } else {
        initial.title = _request.titleSeed.value_or(QString());
    }
    initial.weekStart = _currentWeek;
    scheduleSeedInvitees(initial, _request, _context);
    setState(std::move(initial));
}

bool SchedulePanelNotifier::fieldsEnabled() const
{
    return !state().booking || state().booking->status == ScheduleBookingStatus::failed;
}

bool SchedulePanelNotifier::editable() const
{
    return !editMode() && fieldsEnabled();
}

bool SchedulePanelNotifier::viewerIsGuest() const
{
    return viewerIsRoomGuest(_context.roomParticipants, _context.userId);
}

QSet<QString> SchedulePanelNotifier::takenKeys() const
{
    QSet<QString> keys;
    if (_context.userId)
        keys.insert(*_context.userId);
    for (const ScheduleInvitee& invitee : state().invitees)
        keys.insert(invitee.key);
    return keys;
}

void SchedulePanelNotifier::changed(const std::function<void(SchedulePanelState&)>& edit)
{
    SchedulePanelState next = state();
    edit(next);
    next.picked.reset(); // a slot never outlives a change of who or how long
    setState(std::move(next));
}

void SchedulePanelNotifier::setTitle(const QString& title)
{
    if (!fieldsEnabled())
        return;
    SchedulePanelState next = state();
    next.title = title;
    setState(std::move(next));
}

void SchedulePanelNotifier::setDescription(const QString& description)
{
    if (!fieldsEnabled())
        return;
    SchedulePanelState next = state();
    next.description = description;
    setState(std::move(next));
}

void SchedulePanelNotifier::addPerson(const InvitePerson& person)
{
    if (!editable() || scheduleHasKey(state(), person.userId) || person.userId == _context.userId)
        return;
    changed([&](SchedulePanelState& s) {
        s.invitees.append(ScheduleInvitee{person.userId, person.userId, std::nullopt, person.name, person.avatarUrl});
        s.addOpen = false;
    });
}

void SchedulePanelNotifier::addEmail(const QString& text)
{
    const QString email = text.trimmed().toLower();
    if (!editable() || !isInviteEmail(email) || scheduleHasKey(state(), email))
        return;
    changed([&](SchedulePanelState& s) {
        s.invitees.append(ScheduleInvitee{email, std::nullopt, email, email, std::nullopt});
        s.addOpen = false;
    });
}

void SchedulePanelNotifier::remove(const QString& key)
{
    if (!editable() || !scheduleHasKey(state(), key))
        return;
    changed([&](SchedulePanelState& s) { s.removed.insert(key); });
}

void SchedulePanelNotifier::restoreRemoved()
{
    if (!editable() || state().removed.isEmpty())
        return;
    changed([](SchedulePanelState& s) { s.removed.clear(); });
}

void SchedulePanelNotifier::setDuration(int minutes)
{
    if (!fieldsEnabled() || minutes == state().duration)
        return;
    changed([&](SchedulePanelState& s) { s.duration = scheduleClampedLength(minutes); });
}

void SchedulePanelNotifier::setCustomDuration(const QString& text)
{
    bool ok = false;
    const qint64 minutes = text.trimmed().toLongLong(&ok);
    if (ok)
        setDuration(scheduleClampedLength(minutes));
}

void SchedulePanelNotifier::pick(const AvailabilitySlot& slot)
{
    if (!fieldsEnabled())
        return;
    SchedulePanelState next = state();
    next.picked = slot;
    setState(std::move(next));
}

void SchedulePanelNotifier::setAlsoInviteGuests(bool on)
{
    SchedulePanelState next = state();
    next.alsoInviteGuests = on;
    setState(std::move(next));
}

void SchedulePanelNotifier::setAddOpen(bool open)
{
    SchedulePanelState next = state();
    next.addOpen = open && editable();
    setState(std::move(next));
}

void SchedulePanelNotifier::showWeek(int offset)
{
    const Instant week = addDays(_currentWeek, 7 * std::max(0, offset));
    if (week == state().weekStart)
        return;
    changed([&](SchedulePanelState& s) { s.weekStart = week; });
}

ScheduleDetailEdits SchedulePanelNotifier::detailEdits() const
{
    ScheduleDetailEdits edits;
    if (!_request.meeting)
        return edits;
    const QString title = state().title.trimmed();
    if (!title.isEmpty() && title != _request.meeting->title)
        edits.title = title;
    const QString description = state().description.trimmed();
    if (description != _request.meeting->description.value_or(QString()))
        edits.description = description;
    return edits;
}

bool SchedulePanelNotifier::hasDetailEdits() const
{
    if (!_request.meeting)
        return false;
    const ScheduleDetailEdits edits = detailEdits();
    return edits.title || edits.description || state().duration != scheduledLengthOf(*_request.meeting);
}

bool SchedulePanelNotifier::canBook() const
{
    if (state().booking && state().booking->status != ScheduleBookingStatus::failed)
        return false;
    return state().picked.has_value() || hasDetailEdits();
}

AvailabilityQuery SchedulePanelNotifier::availabilityQuery() const
{
    const SchedulePanelState& s = state();
    QStringList ids;
    QStringList emails;
    for (const ScheduleInvitee& invitee : s.invitees) {
        if (invitee.userId)
            ids.append(*invitee.userId);
        else if (invitee.email)
            emails.append(*invitee.email);
    }
    std::optional<QString> exclude;
    if (_request.meeting)
        exclude = _request.meeting->id;
    return AvailabilityQuery(s.weekStart, ids, emails, s.duration, 7, exclude);
}

int SchedulePanelNotifier::weekOffset() const
{
    return int(state().weekStart.microsSince(_currentWeek) / (7LL * 24 * 3600 * 1'000'000));
}

MeetingRequest SchedulePanelNotifier::scheduleRequest(const ScheduleBooking& booking) const
{
    const SchedulePanelState& s = state();
    MeetingRequest request;
    request.roomId = _request.roomId;
    request.organiserId = _context.userId.value_or(QString());
    if (_request.roomId.isEmpty())
        request.includeGuests = false;
    else
        request.includeGuests = viewerIsGuest() || s.alsoInviteGuests;
    QStringList ids;
    for (const ScheduleInvitee& invitee : s.active()) {
        if (invitee.userId)
            ids.append(*invitee.userId);
        else if (invitee.email)
            request.inviteEmails.append(*invitee.email);
    }
    request.participantIds = ids;
    request.start = booking.start;
    request.taskId = _request.taskId;
    request.teamId = _context.teamId;
    const QString title = s.title.trimmed();
    const QString roomName = _request.title.trimmed();
    request.title = !title.isEmpty()     ? title
                    : !roomName.isEmpty() ? defaultMeetingTitle(roomName)
                                          : defaultMeetingTitle(_request.titleSeed);
    request.scheduledEndAt = booking.end;
    request.localId = booking.localId;
    for (const ScheduleInvitee& invitee : s.invitees) {
        if (s.removed.contains(invitee.key) && invitee.userId && s.seededMemberIds.contains(*invitee.userId))
            request.excludedParticipantIds.append(*invitee.userId);
    }
    return request;
}

QCoro::Task<void> SchedulePanelNotifier::book()
{
    if (!canBook())
        co_return;
    const SchedulePanelState& s = state();
    ScheduleBooking booking;
    booking.serial = ++_serial;
    booking.localId = _ops.newLocalId ? _ops.newLocalId() : newLocalMeetingId(_context.now);
    booking.start = s.picked ? s.picked->start : _request.meeting->scheduledStart;
    booking.end = booking.start.plusMicros(qint64(s.duration) * kScheduleMinuteMicros);
    booking.kind = !_request.meeting ? ScheduleBookingKind::schedule
                   : s.picked        ? ScheduleBookingKind::move
                                     : ScheduleBookingKind::save;
    booking.inviteeCount = int(s.active().size()) + 1;

    QCoro::Task<std::optional<ScheduledCall>> call = [&]() -> QCoro::Task<std::optional<ScheduledCall>> {
        if (booking.kind == ScheduleBookingKind::schedule)
            return _ops.schedule(scheduleRequest(booking));
        const ScheduleDetailEdits edits = detailEdits();
        MeetingChange change;
        change.description = edits.description;
        change.title = edits.title;
        if (s.picked)
            change.startAt = s.picked->start;
        if (s.picked || s.duration != scheduledLengthOf(*_request.meeting))
            change.durationMinutes = s.duration;
        return _ops.update(_request.meeting->id, change);
    }();
    SchedulePanelState next = state();
    next.booking = booking;
    setState(std::move(next));

    QPointer<SchedulePanelNotifier> self(this);
    std::optional<ScheduledCall> meeting = co_await std::move(call);
    if (self && !self->isDisposed())
        self->settle(booking.serial, std::move(meeting));
}

void SchedulePanelNotifier::settle(int serial, std::optional<ScheduledCall> meeting)
{
    if (!state().booking || state().booking->serial != serial)
        return;
    SchedulePanelState next = state();
    ScheduleBooking& booking = *next.booking;
    booking.meeting = meeting;
    const bool undoing = booking.status == ScheduleBookingStatus::undoing;
    if (!undoing)
        booking.status = meeting ? ScheduleBookingStatus::booked : ScheduleBookingStatus::failed;
    const ScheduleBooking settled = booking;
    setState(std::move(next));
    if (meeting && onBooked)
        onBooked();
    if (undoing)
        spawn(takeBack(settled), "schedule panel undo");
}

QCoro::Task<void> SchedulePanelNotifier::retry()
{
    if (!state().booking || state().booking->status != ScheduleBookingStatus::failed)
        co_return;
    ScheduleBooking booking = *state().booking;
    if (booking.kind != ScheduleBookingKind::schedule) {
        // A failed edit is pressed again from the form.
        SchedulePanelState next = state();
        next.booking.reset();
        setState(std::move(next));
        co_return;
    }
    booking.status = ScheduleBookingStatus::pending;
    booking.serial = ++_serial;
    SchedulePanelState next = state();
    next.booking = booking;
    setState(std::move(next));
    QPointer<SchedulePanelNotifier> self(this);
    std::optional<ScheduledCall> meeting = co_await _ops.retrySchedule(booking.localId);
    if (self && !self->isDisposed())
        self->settle(booking.serial, std::move(meeting));
}

void SchedulePanelNotifier::discard()
{
    if (!state().booking || state().booking->status != ScheduleBookingStatus::failed)
        return;
    if (state().booking->kind == ScheduleBookingKind::schedule && _ops.discard)
        _ops.discard(state().booking->localId);
    SchedulePanelState next = state();
    next.booking.reset();
    setState(std::move(next));
}

QCoro::Task<void> SchedulePanelNotifier::undo()
{
    if (!state().booking || state().booking->status == ScheduleBookingStatus::undoing)
        co_return;
    SchedulePanelState next = state();
    const ScheduleBookingStatus was = next.booking->status;
    next.booking->status = ScheduleBookingStatus::undoing;
    const ScheduleBooking booking = *next.booking;
    setState(std::move(next));
    // A pending booking is taken back once its answer is in (settle).
    if (was != ScheduleBookingStatus::pending)
        co_await takeBack(booking);
}

QCoro::Task<void> SchedulePanelNotifier::takeBack(ScheduleBooking booking)
{
    QPointer<SchedulePanelNotifier> self(this);
    if (booking.kind == ScheduleBookingKind::schedule) {
        if (booking.meeting && _ops.cancel)
            co_await _ops.cancel(booking.meeting->id);
        else if (!booking.meeting && _ops.discard)
            _ops.discard(booking.localId);
    } else if (_request.meeting && booking.meeting && (_ops.restore || _ops.update)) {
        const ScheduledCall& former = *_request.meeting;
        MeetingChange back;
        back.title = former.title;
        back.description = former.description.value_or(QString());
        back.durationMinutes = scheduledLengthOf(former);
        back.startAt = former.scheduledStart;
        if (_ops.restore)
            co_await _ops.restore(former.id, back);
        else
            co_await _ops.update(former.id, back);
    }
    if (!self || self->isDisposed() || !self->state().booking || self->state().booking->serial != booking.serial)
        co_return;
    SchedulePanelState next = self->state();
    next.booking.reset();
    self->setState(std::move(next));
}

std::unique_ptr<SchedulePanelNotifier> makeSchedulePanelNotifier(StateContainer& container, SchedulePanelRequest request)
{
    SchedulePanelContext context;
    context.userId = container.read(signedInUserIdProvider).state();
    context.teamId = container.read(activeWorkspaceTeamIdProvider).state();
    if (!request.roomId.isEmpty() && !request.meeting)
        context.roomParticipants = container.read(chatParticipantsByRoomProvider(request.roomId)).state();
    if (container.contains(userCacheProvider)) {
        const UserCacheState cache = container.read(userCacheProvider).state();
        context.cachedUser = [cache](const QString& id) { return cache.find(id); };
    }
    const Clock* clock = nullptr;
    if (ProcessContext* process = container.process())
        clock = &process->clock;
    else
        clock = &sessionOrNoAccount(container)->process().clock;
    context.now = clock->now();
    QPointer<MeetingsNotifier> owner(&container.read(meetingsProvider));
    ScheduleBookingOps ops;
    ops.newLocalId = [clock] { return newLocalMeetingId(clock->now()); };
    ops.discard = [owner](QString localId) {
        if (owner)
            owner->discardSchedule(localId);
    };
    // Who sent the last booking, noted as it is sent, so its undo speaks as them.
    auto booker = std::make_shared<std::optional<ScheduleUndoAccount>>();
    QPointer<StateContainer> window(&container);
    ops.schedule = [owner, window, booker](MeetingRequest r) {
        *booker = scheduleBookerNow(window);
        return scheduleViaMeetings(owner, std::move(r));
    };
    ops.retrySchedule = [owner, window, booker](QString localId) {
        *booker = scheduleBookerNow(window);
        return retryViaMeetings(owner, std::move(localId));
    };
    ops.update = [owner, window, booker](QString id, MeetingChange change) {
        *booker = scheduleBookerNow(window);
        return updateViaMeetings(owner, std::move(id), std::move(change));
    };
    ops.cancel = [owner, window, booker](QString id) { return cancelViaMeetings(owner, window, booker, std::move(id)); };
    ops.restore = [owner, window, booker](QString id, MeetingChange change) {
        return restoreViaMeetings(owner, window, booker, std::move(id), std::move(change));
    };
    return std::make_unique<SchedulePanelNotifier>(std::move(request), std::move(context), std::move(ops));
}

} // namespace tolvik
