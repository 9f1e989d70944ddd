// Reminders before calendar meetings, and the reports of what the recorded call showed.
#include "core/links/desktop_links.h"
#include "core/text/inline_links.h"
#include "models/meeting_capture/call_services.h"
#include "models/meeting_capture/speaking_span.h"
#include "services/backend/backend_api_exception.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>


#include <algorithm>

namespace tolvik {

namespace {

constexpr qint64 kReminderLeadMs = 60'000;
constexpr qint64 kReminderWindowMs = 600'000;
constexpr qint64 kArmedAtLeastMs = 300'000;
const QChar kSeenKeySeparator = QChar(u'\0');

QString captureReminderKey(const CalendarMeetingItem& meeting)
{
    return meeting.id + QLatin1Char('@') + formatWireTime(meeting.startAt);
}

QString captureSeenKey(const char* kind, std::initializer_list<QString> parts)
{
    QString key = QString::fromLatin1(kind);
    for (const QString& part : parts)
        key += kSeenKeySeparator + part;
    return key;
}

} // namespace

void MeetingCaptureReminders::_setReminded(std::optional<CalendarMeetingItem> meeting)
{
    if (_reminded == meeting)
        return;
    _reminded = std::move(meeting);
    Q_EMIT _s.remindedChanged();
}

bool MeetingCaptureReminders::remindsBefore(const CalendarMeetingItem& meeting)
{
    if (meeting.allDay)
        return false;
    if (meeting.status != CalendarMeetingStatus::scheduled && meeting.status != CalendarMeetingStatus::started)
        return false;
    const QString link = meeting.externalLink.value_or(QString()).trimmed();
    if (link.isEmpty() || !isSafeUrl(link))
        return false;
    if (meeting.peopleCount <= 1 || meeting.declined || meeting.myResponse == CalendarResponse::no)
        return false;
    return meeting.recordCapture;
}

void MeetingCaptureReminders::setUpcomingMeetings(const QList<CalendarMeetingItem>& meetings)
{
    QList<CalendarMeetingItem> upcoming;
    QSet<QString> ids;
    for (const CalendarMeetingItem& meeting : meetings) {
        ids.insert(meeting.id);
        if (remindsBefore(meeting))
            upcoming.append(meeting);
    }
    std::stable_sort(upcoming.begin(), upcoming.end(),
                     [](const CalendarMeetingItem& a, const CalendarMeetingItem& b) { return a.startAt < b.startAt; });
    _upcoming = std::move(upcoming);
    // A key is the meeting id, "@" and its start: keep those of meetings still listed.
    for (auto it = _remindedKeys.begin(); it != _remindedKeys.end();) {
        const QString id = it->left(it->lastIndexOf(QLatin1Char('@')));
        it = ids.contains(id) ? std::next(it) : _remindedKeys.erase(it);
    }
    rearmReminder();
}

void MeetingCaptureReminders::setRemindBeforeMeetings(bool remind)
{
    if (std::exchange(_remindBeforeMeetings, remind) != remind)
        rearmReminder();
}

void MeetingCaptureReminders::setStartCardAvailable(bool available)
{
    if (std::exchange(_startCardAvailable, available) != available)
        rearmReminder();
}

void MeetingCaptureReminders::rearmReminder()
{
    _reminderTimer.cancel();
    const Instant now = _parts.clock->now();
    const bool allowed = _s.available() && _startCardAvailable && _remindBeforeMeetings;
    if (_reminded) {
        const QString key = captureReminderKey(*_reminded);
        const bool listed = std::any_of(_upcoming.begin(), _upcoming.end(),
                                        [&](const CalendarMeetingItem& meeting) { return captureReminderKey(meeting) == key; });
        if (!allowed || now >= _reminded->startAt.plusMillis(kReminderWindowMs) || !listed)
            _setReminded(std::nullopt);
    }
    if (!allowed)
        return;
    std::optional<Instant> nextCheck;
    for (const CalendarMeetingItem& meeting : _upcoming) {
        const QString key = captureReminderKey(meeting);
        if (_remindedKeys.contains(key))
            continue;
        if (meeting.startAt.plusMillis(kReminderWindowMs) <= now)
            continue;
        if (now < meeting.startAt.plusMillis(-kReminderLeadMs)) {
            nextCheck = meeting.startAt.plusMillis(-kReminderLeadMs);
            break;
        }
        if (!_s.isCapturing() && !_s.liveCapture() && !_offers.offer() && !_reminded) {
            _remindedKeys.insert(key);
            _setReminded(meeting);
        }
    }
    std::optional<Instant> due = nextCheck;
    if (_reminded) {
        const Instant over = _reminded->startAt.plusMillis(kReminderWindowMs);
        due = due ? std::min(*due, over) : over;
    }
    if (!due || !_parts.scheduler)
        return;
    _reminderTimer = _parts.scheduler->singleShot(std::max<qint64>(0, due->millisSince(now)),
                                                  [this, alive = _alive.guard()] {
        if (alive)
            rearmReminder();
    });
}

void MeetingCaptureReminders::idleChanged()
{
    if (_s.liveCapture())
        _setReminded(std::nullopt);
    const bool idle = !_s.liveCapture() && !_offers.offer();
    const bool was = std::exchange(_wasIdle, idle);
    if (idle && !was && !_upcoming.isEmpty())
        rearmReminder();
}

void MeetingCaptureReminders::dismissReminder()
{
    _setReminded(std::nullopt);
    rearmReminder();
}

QCoro::Task<void> MeetingCaptureReminders::openReminded()
{
    if (!_reminded)
        co_return;
    const CalendarMeetingItem meeting = *_reminded;
    _setReminded(std::nullopt);
    rearmReminder();
    std::optional<QString> room = meeting.roomId;
    if (!room && _parts.openMeetingRoom) {
        const AliveGuard alive = _alive.guard();
        try {
            room = co_await _parts.openMeetingRoom(meeting.id);
        } catch (const std::exception& error) {
            logInfo("meeting_capture",
                     QStringLiteral("meeting capture: the meeting room did not open: ") + QString::fromUtf8(error.what()));
            co_return;
        }
        if (!alive)
            co_return;
    }
    if (room && !room->isEmpty() && _s.onOpenRoom)
        _s.onOpenRoom(*room, std::nullopt);
}

QCoro::Task<bool> MeetingCaptureReminders::joinReminded(bool arm)
{
    if (!_reminded)
        co_return false;
    const QString link = _reminded->externalLink.value_or(QString()).trimmed();
    if (link.isEmpty())
        co_return false;
    const CalendarMeetingItem meeting = *_reminded;
    _setReminded(std::nullopt);
    const Instant now = _parts.clock->now();
    if (arm)
        _offers.armMeeting(link, meeting.id,
                           std::max(meeting.startAt.plusMillis(kReminderWindowMs), now.plusMillis(kArmedAtLeastMs)));
    else
        _offers.disarmMeeting();
    const AliveGuard alive = _alive.guard();
    bool opened = false;
    const std::optional<CallService> service = CallServices::browserJoinService(link, _s.callServices());
    if (service)
        opened = co_await _openInBrowser(link, service->name);
    else
        opened = _openLink(link);
    if (!alive)
        co_return opened;
    if (!opened)
        _offers.disarmMeeting();
    rearmReminder();
    co_return opened;
}

QCoro::Task<bool> MeetingCaptureReminders::_openInBrowser(QString link, QString appName)
{
    if (_parts.callHost) {
        try {
            Json opened{{"link", link}, {"appName", appName}};
            const std::optional<Json> answer = co_await _parts.callHost(QStringLiteral("openInBrowser"), std::move(opened));
            co_return answer && answer->is_boolean() && answer->get<bool>();
        } catch (const std::exception& error) {
            logInfo("meeting_capture", QStringLiteral("the host did not open the link: ") + QString::fromUtf8(error.what()));
        }
    }
    co_return _openLink(link);
}

bool MeetingCaptureReminders::_openLink(const QString& link) const
{
    return _parts.openLink ? _parts.openLink(link) : openExternalLink(link);
}

// Seen reports.

MeetingCaptureSeenReport::MeetingCaptureSeenReport(const MeetingCaptureQueueParts& parts,
                                                   const std::optional<LiveCapture>& live, Store store)
    : _parts(parts), _live(live), _store(std::move(store))
{
}

void MeetingCaptureSeenReport::noteSeen(const QString& recordingId, const Json& arguments)
{
    if (!_live || _live->recordingId != recordingId || !_parts.outbox)
        return;
    const std::optional<PendingCapture> record = _parts.outbox->find(recordingId);
    if (!record)
        return;
    const auto onceEach = [](QStringList kept, const QStringList& more) {
        for (const QString& item : more) {
            if (!kept.contains(item))
                kept.append(item);
        }
        return kept;
    };
    PendingCapture seen = record->copyWith({.people = onceEach(record->people, JsonRead::stringList(arguments, "people")),
                                            .windowText = onceEach(record->windowText,
                                                                   JsonRead::stringList(arguments, "windowText"))});
    _store(seen, JsonRead::field(arguments, "speaking"));
    requestSeenReport();
}

void MeetingCaptureSeenReport::requestSeenReport()
{
    if (_seenInFlight || _seenPause.isActive()) {
        _seenAgain = true;
        return;
    }
    _seenInFlight = true;
    spawn([](MeetingCaptureSeenReport* self, AliveGuard alive) -> QCoro::Task<void> {
        co_await self->sendSeen();
        if (alive)
            self->seenDone();
    }(this, _alive.guard()), "capture seen report");
}

void MeetingCaptureSeenReport::seenDone()
{
    _seenInFlight = false;
    if (!_parts.scheduler)
        return;
    _seenPause = _parts.scheduler->singleShot(kSeenPauseMs, [this, alive = _alive.guard()] {
        if (!alive)
            return;
        _seenPause.cancel();
        if (std::exchange(_seenAgain, false))
            requestSeenReport();
    });
}

void MeetingCaptureSeenReport::reset()
{
    _seenPause.cancel();
    _seenAgain = false;
    _seenSent.clear();
    _seenClosed.clear();
}

QCoro::Task<void> MeetingCaptureSeenReport::sendSeen()
{
    if (!_live || !_parts.outbox || !_parts.api)
        co_return;
    const std::optional<PendingCapture> record = _parts.outbox->find(_live->recordingId);
    if (!record)
        co_return;
    const std::optional<QString> session = record->sessionId ? record->sessionId : _live->sessionId;
    if (!session || session->isEmpty() || _seenClosed.contains(*session))
        co_return;
    const QSet<QString> sent = _seenSent.value(*session);
    QStringList keys;
    std::vector<Json> spans;
    for (const Json& entry : record->speakingEntries()) {
        const QString key = captureSeenKey("span", {JsonRead::text(entry, "name").value_or(QString()),
                                             QString::number(JsonRead::integer(entry, "start_ms").value_or(0)),
                                             QString::number(JsonRead::integer(entry, "end_ms").value_or(0))});
        if (sent.contains(key) || keys.contains(key))
            continue;
        keys.append(key);
        spans.push_back(entry);
    }
    QStringList people;
    for (const QString& name : record->people) {
        const QString key = captureSeenKey("person", {name});
        if (!sent.contains(key) && !keys.contains(key)) {
            keys.append(key);
            people.append(name);
        }
    }
    QStringList lines;
    for (const QString& line : record->windowText) {
        const QString key = captureSeenKey("text", {line});
        if (!sent.contains(key) && !keys.contains(key)) {
            keys.append(key);
            lines.append(line);
        }
    }
    if (keys.isEmpty())
        co_return;
    const AliveGuard alive = _alive.guard();
    try {
        co_await _parts.api->update(people, *session, std::move(spans), lines);
    } catch (const BackendApiException& error) {
        if (alive && (error.code() == u"capture_closed" || error.code() == u"capture_moved"))
            _seenClosed.insert(*session);
        else if (!error.status())
            logInfo("meeting_capture", QStringLiteral("meeting capture: live speaking update failed: ") + error.toString());
        co_return;
    } catch (const std::exception& error) {
        logInfo("meeting_capture",
                 QStringLiteral("meeting capture: live speaking update failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!alive)
        co_return;
    QSet<QString>& marked = _seenSent[*session];
    for (const QString& key : keys)
        marked.insert(key);
}

} // namespace tolvik
