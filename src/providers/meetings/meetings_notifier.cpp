#include "providers/meetings/meetings_notifier.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_batch.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace tolvik {

namespace {

// A full list is fetched again when one of its meetings leaves: the backend sends at most 10.
constexpr int kMeetingsFullList = 10;

QString meetingsErrorText(const std::exception& failure)
{
    if (const auto* backend = dynamic_cast<const BackendApiException*>(&failure))
        return QStringLiteral("Exception: ") + backend->message();
    return QStringLiteral("Exception: ") + QString::fromUtf8(failure.what());
}

int meetingsIndexOf(const QList<ScheduledCall>& list, const QString& id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return i;
    }
    return -1;
}

std::optional<ScheduledCall> meetingsFind(const QList<ScheduledCall>& list, const QString& id)
{
    const int index = meetingsIndexOf(list, id);
    return index < 0 ? std::nullopt : std::optional<ScheduledCall>(list[index]);
}

QList<ScheduledCall> meetingsWithout(QList<ScheduledCall> list, const QString& id)
{
    list.removeIf([&id](const ScheduledCall& entry) { return entry.id == id; });
    return list;
}

// Calendar days from today's local date to the local date of `at` (dates, not 24-hour spans).
QString meetingDayLabel(Instant at, Instant now)
{
    const QTimeZone zone = localTimeZone();
    const qint64 days = toDateTime(now, zone).date().daysTo(toDateTime(at, zone).date());
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Tomorrow");
    if (days == -1)
        return QStringLiteral("Yesterday");
    return formatDate(at, QStringLiteral("MMMd"));
}

bool meetingAfterNoon(Instant at)
{
    return toDateTime(at, localTimeZone()).time().hour() >= 12;
}

// The "h:mm" pattern: the hour on the 12-hour dial, without a day period.
QString meetingClockWithoutPeriod(Instant at)
{
    const QTime time = toDateTime(at, localTimeZone()).time();
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2").arg(hour).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

ScheduledCallDraft meetingsDraftOf(const MeetingRequest& request)
{
    ScheduledCallDraft draft;
    draft.roomId = request.roomId;
    draft.participants = request.participantIds.value_or(QStringList());
    draft.start = request.start;
    draft.title = request.title;
    draft.description = request.description;
    draft.excludedParticipantIds = request.excludedParticipantIds;
    draft.includeGuests = request.includeGuests;
    draft.inviteEmails = request.inviteEmails;
    draft.scheduledEndAt = request.scheduledEndAt;
    draft.taskId = request.taskId;
    draft.teamId = request.teamId;
    return draft;
}

ScheduledCall meetingsLocalMeeting(const QString& localId, const MeetingRequest& request, Instant now)
{
    ScheduledCall local;
    local.id = localId;
    local.chatRoomId = request.roomId;
    local.taskId = request.taskId;
    local.title = request.title;
    local.description = request.description;
    local.scheduledStart = request.start;
    local.scheduledEndAt = request.scheduledEndAt;
    local.createdBy = request.organiserId;
    local.participants = request.participantIds.value_or(QStringList());
    local.status = ScheduledCallStatus::scheduled;
    local.createdAt = now;
    local.updatedAt = now;
    local.invitedEmails = request.inviteEmails;
    local.invitedEmailCount = request.inviteEmails.size();
    return local;
}

} // namespace

QString newLocalMeetingId(Instant now)
{
    return QStringLiteral("local-") + QString::number(now.micros());
}

MeetingsNotifier::MeetingsNotifier(const Clock& clock, std::shared_ptr<const ScheduledCallService> service,
                                   std::optional<QString> teamId, MeetingsState initial)
    : KeyedStateNotifier(std::move(initial)), _clock(clock), _service(std::move(service)), _teamId(std::move(teamId))
{
}

const ScheduledCallService& MeetingsNotifier::service() const
{
    if (!_service)
        throw CommandRefusal::notSignedIn();
    return *_service;
}

void MeetingsNotifier::change(const std::function<void(MeetingsState&)>& edit, std::optional<QString> error)
{
    MeetingsState next = state();
    edit(next);
    next.error = std::move(error);
    setState(std::move(next));
}

void MeetingsNotifier::setUpcoming(QList<ScheduledCall> upcoming)
{
    change([&upcoming](MeetingsState& s) { s.upcoming = std::move(upcoming); });
}

QCoro::Task<void> MeetingsNotifier::fetchUpcoming()
{
    if (!_service)
        co_return;
    QPointer<MeetingsNotifier> self(this);
    change([](MeetingsState& s) { s.isLoading = true; }, state().error);
    ++_fetchesRunning;
    if (!_eventBuffer)
        _eventBuffer = QList<ScheduledCall>();
    const std::shared_ptr<const ScheduledCallService> meetings = _service;
    std::optional<QString> failure;
    try {
        QList<ScheduledCall> fetched = co_await meetings->getUpcomingMeetings(_teamId);
        if (self) {
            // Local meetings still being sent, or failed and waiting, stay through every fetch.
            change([&fetched](MeetingsState& s) {
                QList<ScheduledCall> next = std::move(fetched);
                for (const ScheduledCall& entry : std::as_const(s.upcoming)) {
                    if (s.pendingIds.contains(entry.id) || s.failedIds.contains(entry.id))
                        next = upsertMeetingSorted(next, entry);
                }
                std::stable_sort(next.begin(), next.end(), [](const ScheduledCall& a, const ScheduledCall& b) {
                    return a.scheduledStart < b.scheduledStart;
                });
                s.upcoming = std::move(next);
                s.isLoading = false;
            });
            const QList<ScheduledCall> buffered = _eventBuffer.value_or(QList<ScheduledCall>());
            for (const ScheduledCall& meeting : buffered)
                applyMeeting(meeting, true);
        }
    } catch (const std::exception& error) {
        failure = meetingsErrorText(error);
    }
    if (!self)
        co_return;
    if (failure)
        change([](MeetingsState& s) { s.isLoading = false; }, failure);
    if (--_fetchesRunning == 0)
        _eventBuffer.reset();
}

void MeetingsNotifier::applyMeeting(const ScheduledCall& meeting, bool replaying)
{
    if (!replaying && _eventBuffer)
        _eventBuffer->append(meeting);
    const QList<ScheduledCall>& upcoming = state().upcoming;
    const qsizetype sizeBefore = upcoming.size();
    const int index = meetingsIndexOf(upcoming, meeting.id);
    const bool known = index >= 0;
    const bool keep = meeting.status != ScheduledCallStatus::cancelled && meeting.status != ScheduledCallStatus::completed;
    const ScheduledCall merged = meeting.withKnownInvites(known ? &upcoming[index] : nullptr);
    const bool hadError = state().error.has_value();
    KeyChanges changes;
    changes.note(meeting.id, MeetingsChange::meeting);
    if (hadError)
        changes.note(QString(), MeetingsChange::status);
    // In place: a burst of events copies the held list at most once.
    editState([&](MeetingsState& s) {
        const bool moved = upsertMeetingSortedInPlace(s.upcoming, merged, keep);
        s.error.reset();
        return moved || hadError;
    }, changes);
    if (known && !keep && sizeBefore >= kMeetingsFullList && !replaying)
        spawn(fetchUpcoming(), "meetings refetch");
}

void MeetingsNotifier::onMeetingEvent(const Json& data)
{
    // An event's addresses are not taken; only data that carries them is copied to drop them.
    std::optional<Json> withoutEmails;
    if (data.is_object() && data.contains("invited_emails")) {
        withoutEmails = data;
        withoutEmails->erase("invited_emails");
    }
    std::optional<ScheduledCall> meeting;
    try {
        meeting = ScheduledCall::fromJson(withoutEmails ? *withoutEmails : data);
    } catch (const std::invalid_argument&) {
        return; // not a meeting this client can read
    }
    holdStateUpdatesUntilNextTurn();
    applyMeeting(*meeting);
}

QCoro::Task<std::optional<ScheduledCall>> MeetingsNotifier::scheduleMeeting(MeetingRequest request)
{
    const QString localId = request.localId.value_or(newLocalMeetingId(_clock.now()));
    const ScheduledCall local = meetingsLocalMeeting(localId, request, _clock.now());
    _pendingSchedules.insert(localId, meetingsDraftOf(request));
    change([&](MeetingsState& s) {
        s.upcoming = upsertMeetingSorted(s.upcoming, local);
        s.pendingIds.insert(localId);
        s.failedIds.remove(localId);
    });
    co_return co_await sendSchedule(localId);
}

QCoro::Task<std::optional<ScheduledCall>> MeetingsNotifier::sendSchedule(QString localId)
{
    const auto pending = _pendingSchedules.constFind(localId);
    if (pending == _pendingSchedules.constEnd())
        co_return std::nullopt;
    const ScheduledCallDraft draft = *pending;
    QPointer<MeetingsNotifier> self(this);
    const std::shared_ptr<const ScheduledCallService> meetings = _service;
    std::optional<ScheduledCall> created;
    std::optional<QString> failure;
    try {
        if (!meetings)
            service();
        created = co_await meetings->createScheduledCall(draft);
    } catch (const std::exception& error) {
        failure = meetingsErrorText(error);
    }
    if (!self)
        co_return created;
    if (created) {
        _pendingSchedules.remove(localId);
        change([&](MeetingsState& s) {
            s.upcoming = upsertMeetingSorted(meetingsWithout(s.upcoming, localId), *created);
            s.pendingIds.remove(localId);
            s.failedIds.remove(localId);
        });
        co_return created;
    }
    change([&](MeetingsState& s) {
        s.pendingIds.remove(localId);
        s.failedIds.insert(localId);
    }, failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<ScheduledCall>> MeetingsNotifier::retrySchedule(QString localId)
{
    if (!_pendingSchedules.contains(localId))
        co_return std::nullopt;
    change([&](MeetingsState& s) {
        s.pendingIds.insert(localId);
        s.failedIds.remove(localId);
    });
    co_return co_await sendSchedule(localId);
}

void MeetingsNotifier::discardSchedule(const QString& localId)
{
    _pendingSchedules.remove(localId);
    change([&](MeetingsState& s) {
        s.upcoming = meetingsWithout(s.upcoming, localId);
        s.pendingIds.remove(localId);
        s.failedIds.remove(localId);
    });
}

QCoro::Task<std::optional<ScheduledCall>> MeetingsNotifier::updateMeeting(QString id, MeetingChange edit)
{
    _keptEdits.remove(id);
    const std::optional<ScheduledCall> before = meetingsFind(state().upcoming, id);
    std::optional<ScheduledCall> shown;
    if (before) {
        const Instant newStart = edit.startAt.value_or(before->scheduledStart);
        const std::optional<Instant> newEnd
            = edit.durationMinutes ? std::optional<Instant>(newStart.plusMillis(qint64(*edit.durationMinutes) * 60'000))
                                   : std::nullopt;
        shown = before->edited(edit.description, newEnd, edit.startAt, edit.title);
    }
    change([&](MeetingsState& s) {
        if (shown)
            s.upcoming = upsertMeetingSorted(s.upcoming, *shown);
        s.failedEditIds.remove(id);
    });
    QPointer<MeetingsNotifier> self(this);
    const std::shared_ptr<const ScheduledCallService> meetings = _service;
    std::optional<ScheduledCall> answer;
    std::optional<QString> failure;
    try {
        if (!meetings)
            service();
        answer = co_await meetings->updateMeeting(id, edit);
    } catch (const std::exception& error) {
        failure = meetingsErrorText(error);
    }
    if (!self)
        co_return answer;
    if (answer) {
        if (const std::optional<ScheduledCall> entry = meetingsFind(state().upcoming, id)) {
            const ScheduledCall merged = answer->withKnownInvites(entry);
            change([&](MeetingsState& s) { s.upcoming = upsertMeetingSorted(s.upcoming, merged); });
        }
        co_return answer;
    }
    _keptEdits.insert(id, edit);
    change([&](MeetingsState& s) {
        if (before && meetingsIndexOf(s.upcoming, id) >= 0)
            s.upcoming = upsertMeetingSorted(s.upcoming, *before);
        s.failedEditIds.insert(id);
    }, failure);
    co_return std::nullopt;
}

QCoro::Task<bool> MeetingsNotifier::retryUpdate(QString id)
{
    const auto kept = _keptEdits.constFind(id);
    if (kept == _keptEdits.constEnd())
        co_return false;
    const MeetingChange edit = *kept;
    const std::optional<ScheduledCall> answer = co_await updateMeeting(std::move(id), edit);
    co_return answer.has_value();
}

QCoro::Task<bool> MeetingsNotifier::cancelMeeting(QString id)
{
    if (_pendingSchedules.contains(id)) {
        discardSchedule(id);
        co_return true;
    }
    const bool wasFull = state().upcoming.size() >= kMeetingsFullList;
    const int index = meetingsIndexOf(state().upcoming, id);
    const std::optional<ScheduledCall> removed = meetingsFind(state().upcoming, id);
    if (removed)
        change([&](MeetingsState& s) { s.upcoming = meetingsWithout(s.upcoming, id); }, state().error);
    QPointer<MeetingsNotifier> self(this);
    const std::shared_ptr<const ScheduledCallService> meetings = _service;
    std::optional<QString> failure;
    try {
        if (!meetings)
            service();
        co_await meetings->cancelScheduledCall(id);
    } catch (const std::exception& error) {
        failure = meetingsErrorText(error);
    }
    if (!self)
        co_return !failure;
    if (!failure) {
        if (removed && wasFull)
            spawn(fetchUpcoming(), "meetings refetch");
        co_return true;
    }
    change([&](MeetingsState& s) {
        if (removed && meetingsIndexOf(s.upcoming, id) < 0)
            s.upcoming.insert(std::min<qsizetype>(index, s.upcoming.size()), *removed);
    }, failure);
    co_return false;
}

QCoro::Task<void> MeetingsNotifier::inviteByEmail(QString id, QString address)
{
    QPointer<MeetingsNotifier> self(this);
    const std::shared_ptr<const ScheduledCallService> meetings = _service;
    if (!meetings)
        service();
    co_await meetings->inviteToMeeting(id, address);
    if (!self)
        co_return;
    const int index = meetingsIndexOf(state().upcoming, id);
    if (index < 0)
        co_return;
    const ScheduledCall invited = state().upcoming[index].withInvitedEmail(address);
    if (invited == state().upcoming[index])
        co_return;
    KeyChanges changes;
    changes.note(id, MeetingsChange::meeting);
    editState([&](MeetingsState& s) {
        const int at = meetingsIndexOf(s.upcoming, id);
        if (at < 0)
            return false;
        s.upcoming[at] = invited;
        return true;
    }, changes);
}

QCoro::Task<std::optional<QString>> MeetingsNotifier::proposeReschedule(ScheduledCall meeting)
{
    const std::shared_ptr<const ScheduledCallService> meetings = _service;
    try {
        if (!meetings)
            service();
        co_await meetings->proposeMeeting(meeting.id, meeting.chatRoomId, meeting.title);
        co_return std::nullopt;
    } catch (const CommandRefusal& refusal) {
        // Only the backend's own refusal has words worth showing.
        if (refusal.answered() && refusal.code() == QLatin1String("card_open_here"))
            co_return QStringLiteral("An open scheduling card is already posted");
        if (refusal.answered())
            co_return refusal.message();
    } catch (const std::exception&) {
    }
    co_return QStringLiteral("Couldn't find times. Try again.");
}

QList<ScheduledCall> nextUpcomingMeetings(const QList<ScheduledCall>& meetings, Instant now)
{
    QList<ScheduledCall> visible;
    for (const ScheduledCall& meeting : meetings) {
        if (isMeetingBannerVisible(meeting, now))
            visible.append(meeting);
    }
    std::stable_sort(visible.begin(), visible.end(), [](const ScheduledCall& a, const ScheduledCall& b) {
        return a.scheduledStart < b.scheduledStart;
    });
    return visible;
}

QString meetingTimeLabel(Instant start, Instant now)
{
    return meetingDayLabel(start, now) + QStringLiteral(" · ") + formatDate(start, QStringLiteral("jm"));
}

QString meetingTimeRangeLabel(Instant start, std::optional<Instant> end, Instant now)
{
    const QString day = meetingDayLabel(start, now) + QStringLiteral(", ");
    if (!end)
        return day + formatDate(start, QStringLiteral("jm"));
    const QString from = meetingAfterNoon(start) == meetingAfterNoon(*end) ? meetingClockWithoutPeriod(start)
                                                                          : formatDate(start, QStringLiteral("jm"));
    return day + from + QStringLiteral(" - ") + formatDate(*end, QStringLiteral("jm"));
}

bool canEditMeeting(const ScheduledCall& meeting, const std::optional<QString>& userId,
                    const std::optional<QString>& role)
{
    if (meeting.status != ScheduledCallStatus::scheduled || !userId)
        return false;
    return meeting.createdBy == *userId || role == QLatin1String("owner") || role == QLatin1String("admin");
}

namespace {

std::unique_ptr<MeetingsNotifier> makeMeetingsNotifier(StateContainer& container)
{
    const std::optional<QString> teamId = container.read(activeWorkspaceTeamIdProvider).state();
    // The window's session is the signed-in account; its user is the one the meetings are for.
    AccountSession* session = sessionOf(container);
    const bool signedIn = session && !session->userId().isEmpty();
    std::shared_ptr<const ScheduledCallService> service;
    if (signedIn)
        service = std::make_shared<const ScheduledCallService>(ScheduledCallService::of(*session));
    auto notifier = std::make_unique<MeetingsNotifier>(sessionOrNoAccount(container)->process().clock, service, teamId);
    if (signedIn) {
        ChatInboxRouter* router = &session->inboxRouter();
        QObject::connect(router, &ChatInboxRouter::meetings, notifier.get(),
                         [target = notifier.get()](const InboxEvent& event) {
            if (event.kind == QLatin1String("meetings.meeting") && !target->isDisposed())
                target->onMeetingEvent(event.data);
        });
    }
    // Another user or workspace gets a new holder with a fresh, empty state.
    QPointer<StateContainer> owner(&container);
    const auto rebuild = [owner] {
        if (owner)
            owner->invalidate(meetingsProvider);
    };
    QObject::connect(&container.read(meetingsUserIdProvider), &StateNotifierBase::changed, notifier.get(), rebuild,
                     Qt::QueuedConnection);
    QObject::connect(&container.read(activeWorkspaceTeamIdProvider), &StateNotifierBase::changed, notifier.get(),
                     rebuild, Qt::QueuedConnection);
    if (service)
        spawn(notifier->fetchUpcoming(), "meetings fetch");
    return notifier;
}

} // namespace

const Provider<MeetingsNotifier> meetingsProvider{"meetingsProvider", makeMeetingsNotifier};

const Computed<std::optional<QString>> meetingsUserIdProvider{
    "meetingsUserIdProvider", [](Watch& w) { return w.watch(signedInUserIdProvider); }};

} // namespace tolvik
