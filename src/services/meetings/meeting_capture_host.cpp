// The recording in progress as the host reports it, and recording in person.
#include "models/meeting_capture/call_services.h"
#include "models/meeting_capture/speaking_span.h"
#include "platform/host_channel_error.h"
#include "services/backend/backend_api_exception.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <array>

namespace tolvik {

namespace {

// The host's problem for a recording whose files the disk could take no more of.
const QString kCaptureDiskFullProblem = QStringLiteral("disk_full");

std::optional<Instant> captureHostTime(const Json& details, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(details, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

// Whether `path` names a file inside `folder` (after removing "." and ".." parts).
bool captureHostInside(const QString& path, const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    return QDir::isAbsolutePath(clean) && clean.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

QString captureHostUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

QString MeetingCaptureQueue::meetingTitle(const QString& name, Instant time)
{
    static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = toLocalDateTime(time);
    const int hour = local.time().hour();
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return name + QStringLiteral(" \u00b7 ") + QLatin1String(months[size_t(local.date().month() - 1)])
        + QLatin1Char(' ') + QString::number(local.date().day()) + QStringLiteral(", ") + QString::number(shown)
        + QLatin1Char(':') + QStringLiteral("%1").arg(local.time().minute(), 2, 10, QLatin1Char('0'))
        + (hour >= 12 ? QStringLiteral(" pm") : QStringLiteral(" am"));
}

QCoro::Task<std::optional<Json>> MeetingCaptureQueueParts::hostAnswer(QString method, Json arguments) const
{
    if (!callHost)
        co_return std::nullopt;
    try {
        co_return co_await callHost(std::move(method), std::move(arguments));
    } catch (const HostChannelNotImplementedError& error) {
        // A platform without a meeting host answers every call so: nothing to warn of.
        logInfo("meeting_capture", QStringLiteral("no meeting host: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    } catch (const std::exception& error) {
        logWarning("meeting_capture", QStringLiteral("host call failed: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

void MeetingCaptureService::_changed()
{
    if (onChanged)
        onChanged();
}

std::optional<PendingCapture> MeetingCaptureQueue::buildCapture(const Json& details)
{
    const std::optional<QString> recordingId = JsonRead::text(details, "recordingId");
    const std::optional<QString> micPath = JsonRead::text(details, "micPath");
    const std::optional<QString> systemPath = JsonRead::text(details, "systemPath");
    const std::optional<Instant> connectedAt = captureHostTime(details, "connectedAt");
    const std::optional<Instant> endedAt = captureHostTime(details, "endedAt");
    if (!recordingId || !micPath || !systemPath || !connectedAt || !endedAt || !_parts.outbox)
        return std::nullopt;
    // The host names the files; the queue later uploads and deletes them, so only files in the
    // recording's own folder are taken.
    const std::optional<QString> folder = _parts.outbox->folderFor(*recordingId);
    if (!folder || !captureHostInside(*micPath, *folder)
        || (!systemPath->isEmpty() && !captureHostInside(*systemPath, *folder))) {
        logWarning("meeting_capture", QStringLiteral("the host's files are outside the recording's folder"));
        return std::nullopt;
    }
    PendingCapture record;
    record.recordingId = *recordingId;
    record.captureKey = captureHostUuid();
    record.appName = JsonRead::text(details, "appName").value_or(QStringLiteral("Call"));
    record.bundleId = JsonRead::text(details, "bundleId").value_or(QString());
    record.micPath = *micPath;
    record.systemPath = *systemPath;
    record.connectedAt = *connectedAt;
    record.endedAt = *endedAt;
    record.title = meetingTitle(record.appName, *connectedAt);
    record.meetingUrl = JsonRead::text(details, "meetingUrl");
    record.browser = JsonRead::text(details, "callType") == QStringLiteral("web_meeting");
    record.people = JsonRead::stringList(details, "people");
    record.workspaceId = JsonRead::text(details, "workspaceId");
    record.roomId = JsonRead::text(details, "roomId");
    record.meetingId = JsonRead::text(details, "meetingId");
    record.userId = _parts.userId;
    return record;
}

void MeetingCaptureQueue::withNativeSpeaking(PendingCapture& record, const Json& speaking) const
{
    if (!speaking.is_array() || speaking.empty())
        return;
    const Instant now = _parts.clock->now();
    QList<SpeakingSpan> spans = record.speaking;
    size_t taken = 0;
    for (const Json& entry : speaking) {
        if (taken++ == size_t(SpeakingSpan::kMaxMerged))
            break;
        if (std::optional<SpeakingSpan> span = SpeakingSpan::fromEpochMs(entry, now))
            spans.append(std::move(*span));
    }
    record.speaking = SpeakingSpan::merged(spans);
}

void MeetingCaptureService::_clearRecording()
{
    _capturing = false;
    _appName.reset();
    _offers.setNeverRecordKey(std::nullopt);
    _offers.clearStarting();
    _openWhenRoomKnown.reset();
    _seen.reset();
    setLiveCapture(std::nullopt);
    _changed();
    if (onLiveNotesStop)
        onLiveNotesStop();
}

QCoro::Task<void> MeetingCaptureService::handleNativeCall(QString method, Json arguments)
{
    const Json args = arguments.is_object() ? std::move(arguments) : Json::object();
    const std::optional<QString> recordingId = JsonRead::text(args, "recordingId");

    if (method == u"captureStarted") {
        _capturing = true;
        _appName = JsonRead::text(args, "appName");
        _offers.setNeverRecordKey(JsonRead::text(args, "neverRecordKey"));
        if (recordingId) {
            Json kept = args;
            if (const std::optional<QString>& meetingId = _offers.startingMeetingId())
                kept["meetingId"] = *meetingId;
            _started.insert(*recordingId, kept);
            LiveCapture live;
            live.recordingId = *recordingId;
            live.title = _appName.value_or(QStringLiteral("Call"));
            live.workspaceId = JsonRead::text(args, "workspaceId");
            live.recordingBy = _offers.startingRecordingBy();
            setLiveCapture(live);
            _offers.clearStarting();
        }
        _changed();
    } else if (method == u"captureConnected") {
        _changed();
        if (!recordingId || !_started.contains(*recordingId))
            co_return;
        const Instant connected = captureHostTime(args, "connectedAt").value_or(_now());
        const bool same = _live && _live->recordingId == *recordingId;
        const std::optional<QString> problem = same ? _live->problem : std::nullopt;
        const std::optional<QString> by = same ? _live->recordingBy : std::nullopt;
        Json details = _started.value(*recordingId);
        details["connectedAt"] = formatWireTime(connected);
        details["endedAt"] = formatWireTime(connected);
        if (const Json* people = JsonRead::field(args, "people"))
            details["people"] = *people;
        std::optional<PendingCapture> record = _queue.buildCapture(details);
        if (!record)
            co_return;
        record->stage = CaptureStage::recording;
        record->problem = problem;
        _parts.outbox->put(*record);
        LiveCapture live;
        live.recordingId = *recordingId;
        live.title = record->appName;
        live.connectedAt = connected;
        live.workspaceId = record->workspaceId;
        live.problem = problem;
        live.recordingBy = by;
        setLiveCapture(live);
        _notices.offerExtension(*record);
        if (_available)
            co_await _queue.startLive(*record);
    } else if (method == u"captureNoAudio") {
        _notices.warnNoAudio(recordingId, _appName.value_or(QStringLiteral("the call")));
    } else if (method == u"captureProblem") {
        if (!recordingId)
            co_return;
        const QString problem = JsonRead::text(args, "problem").value_or(QStringLiteral("unknown"));
        if (_live && _live->recordingId == *recordingId) {
            LiveCapture live = *_live;
            live.problem = problem;
            setLiveCapture(live);
            _changed();
        }
        if (_parts.outbox) {
            if (const std::optional<PendingCapture> record = _parts.outbox->find(*recordingId))
                _queue.store(record->copyWith({.problem = problem}));
        }
        if (problem == kCaptureDiskFullProblem && _live && _live->recordingId == *recordingId) {
            // Nothing more reaches the files: the recording ends as a stop would, so what it holds
            // is queued and sent, and the person hears why it ended.
            _notices.show(MeetingCaptureNotices::idFor(*recordingId),
                           QStringLiteral("Tolvik stopped recording ") + _live->title,
                           QStringLiteral("The disk of this computer is full. What was recorded until now is kept and "
                                          "sent; free some space to record again."));
            stopSession();
        }
    } else if (method == u"browserNeedsAccessibility") {
        _notices.warnBrowserNeedsAccessibility(JsonRead::text(args, "appName").value_or(QStringLiteral("the browser")));
    } else if (method == u"captureDetected" || method == u"captureOfferEnded") {
        if (method == u"captureDetected")
            _offers.offered(args);
        else
            _offers.offerEnded(args);
        if (_offers.onOfferEvent)
            _offers.onOfferEvent(method, args);
    } else if (method == u"liveAudio") {
        if (onLiveAudio)
            onLiveAudio(args);
    } else if (method == u"captureSeen") {
        if (recordingId)
            _seen.noteSeen(*recordingId, args);
    } else if (method == u"captureDiscarded") {
        _clearRecording();
        if (recordingId) {
            _started.remove(*recordingId);
            if (_parts.outbox)
                _parts.outbox->remove(*recordingId);
        }
    } else if (method == u"captureEnded") {
        const std::optional<LiveCapture> live = _live;
        _clearRecording();
        Json details = recordingId ? _started.take(*recordingId) : Json();
        if (!details.is_object())
            details = Json::object();
        for (const auto& [key, value] : args.items())
            details[key] = value;
        const std::optional<Instant> ended = captureHostTime(args, "endedAt");
        std::optional<PendingCapture> record =
            recordingId && _parts.outbox ? _parts.outbox->find(*recordingId) : std::nullopt;
        if (!record)
            record = _queue.buildCapture(details);
        if (!record)
            co_return;
        QStringList people = record->people;
        for (const QString& name : JsonRead::stringList(args, "people")) {
            if (!people.contains(name))
                people.append(name);
        }
        PendingCapture next = record->copyWith({.endedAt = ended.value_or(record->endedAt),
                                                .people = people,
                                                .stage = CaptureStage::pending,
                                                .windowText = JsonRead::stringList(args, "windowText")});
        if (const Json* speaking = JsonRead::field(args, "speaking"))
            _queue.withNativeSpeaking(next, *speaking);
        _parts.outbox->put(next.userId.isEmpty() ? next.copyWith({.userId = _parts.userId}) : next);
        if (live && live->recordingId == next.recordingId) {
            _endedRecordings.append(*live);
            Q_EMIT recordingEnded(*live);
        }
        spawn(_queue.drain(), "capture drain");
    }
}

void MeetingCaptureService::_keepAnswer(const QString& recordingId, const CaptureStartAnswer& answer)
{
    const std::optional<PendingCapture> record = _parts.outbox->find(recordingId);
    if (record) {
        if (answer.decided)
            _queue.store(record->copyWith({.captureId = answer.captureId,
                                     .roomId = answer.roomId,
                                     .sessionId = answer.sessionId,
                                     .workspaceId = answer.workspaceId}));
        else
            _queue.store(record->copyWith({.guess = answer.guess, .options = answer.options}));
    }
    if (!_live || _live->recordingId != recordingId)
        return;
    LiveCapture live = *_live;
    // A call shows its app's name until the backend has it; then the recording's title.
    if (record && record->title && !record->title->isEmpty())
        live.title = *record->title;
    live.roomId = answer.roomId;
    live.threadId = answer.threadId;
    live.sessionId = answer.sessionId;
    live.options = answer.options;
    live.workspaceId = answer.decided ? answer.workspaceId : answer.guess;
    live.needsPick = !answer.decided;
    if (answer.notesDocumentId)
        live.notesDocumentId = answer.notesDocumentId;
    if (answer.joined)
        live.recordingBy = answer.recordingBy.value_or(QString());
    setLiveCapture(live);
    _changed();
    if (answer.decided && _available && live.sessionId && live.roomId && (live.kind == u"call" || _inPerson)
        && onLiveNotesStart)
        onLiveNotesStart(live.recordingId, *live.roomId, *live.sessionId);
    if (answer.decided && answer.sessionId)
        _seen.requestSeenReport();
    if (_openWhenRoomKnown && live.roomId)
        openMeeting(*_openWhenRoomKnown);
}

QCoro::Task<void> MeetingCaptureQueue::startLive(PendingCapture record)
{
    if (!_parts.outbox || !_parts.api)
        co_return;
    const AliveGuard alive = _alive;
    std::optional<BackendApiException> refused;
    try {
        const CaptureStartAnswer answer = co_await _start(record);
        if (!alive)
            co_return;
        _keepAnswer(record.recordingId, answer);
        co_return;
    } catch (const BackendApiException& error) {
        refused = error;
    } catch (const std::exception& error) {
        // The queue starts it later.
        logWarning("meeting_capture", QStringLiteral("live start failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!alive)
        co_return;
    const QString code = refused->code();
    if (code == u"in_tolvik_call" || (code == u"record_capture_off" && record.kind == u"call")) {
        Json payload{{"recordingId", record.recordingId}, {"reason", code}};
        co_await _parts.hostAnswer(QStringLiteral("discardSession"), std::move(payload));
        co_return;
    }
    const bool meetingRefused =
        record.meetingId && !record.sessionId && (code == u"not_found" || code == u"meeting_app_mismatch");
    const bool roomRefused = !meetingRefused && record.roomId && !record.sessionId
        && (code == u"room_not_allowed" || code == u"room_fixed" || code == u"not_found");
    if (!meetingRefused && !roomRefused)
        co_return;
    const std::optional<PendingCapture> latest = _parts.outbox->find(record.recordingId);
    if (!latest)
        co_return;
    const PendingCapture next =
        meetingRefused ? latest->copyWith({.clearMeeting = true}) : latest->copyWith({.clearSession = true});
    store(next);
    // Each branch drops what it refused, so this starts again at most twice.
    co_await startLive(next);
}

void MeetingCaptureService::setAvailable(bool available)
{
    _available = available;
    spawn([](MeetingCaptureService* self, bool on) -> QCoro::Task<void> {
        co_await self->_parts.hostAnswer(QStringLiteral("setEnabled"), Json(on));
    }(this, available), "capture enabled");
    if (available)
        spawn(_queue.drain(), "capture drain");
}

void MeetingCaptureService::stopSession()
{
    spawn(stopRecording(), "stop capture");
}

QCoro::Task<void> MeetingCaptureService::stopRecording()
{
    if (_inPerson)
        co_await stopInPerson();
    else
        co_await _parts.hostAnswer(QStringLiteral("stopSession"), Json());
}

QCoro::Task<bool> MeetingCaptureService::recordInPerson(std::optional<QString> meetingId, std::optional<QString> roomId,
                                                         std::optional<QString> title, std::optional<QString> workspaceId)
{
    if (_capturing || _live || !_parts.outbox)
        co_return false;
    const QString recordingId = captureHostUuid();
    const std::optional<QString> workspace =
        meetingId ? std::nullopt : (workspaceId ? workspaceId : (activeWorkspaceId ? activeWorkspaceId() : std::nullopt));
    const Instant now = _now();
    const std::optional<QString> folder = _parts.outbox->folderFor(recordingId);
    if (!folder)
        co_return false;
    const AliveGuard alive = _alive.guard();
    Json body{{"recordingId", recordingId}, {"folder", *folder}};
    const std::optional<Json> answer = co_await _parts.hostAnswer(
        QStringLiteral("inPersonStart"), std::move(body));
    if (!alive || !answer || !answer->is_string() || _capturing || _live)
        co_return false;
    const QString micPath = QString::fromStdString(answer->get<std::string>());
    if (!captureHostInside(micPath, *folder)) {
        logWarning("meeting_capture", QStringLiteral("the host's microphone file is outside the recording's folder"));
        co_return false;
    }
    _inPerson = true;
    const QString trimmed = title.value_or(QString()).trimmed();
    const QString name = trimmed.isEmpty() ? MeetingCaptureQueue::meetingTitle(QStringLiteral("In-person meeting"), now) : trimmed;

    PendingCapture record;
    record.recordingId = recordingId;
    record.captureKey = captureHostUuid();
    record.appName = name;
    record.micPath = micPath;
    record.connectedAt = now;
    record.endedAt = now;
    record.kind = QStringLiteral("in_person");
    record.title = name;
    record.stage = CaptureStage::recording;
    record.workspaceId = workspace;
    record.meetingId = meetingId;
    record.roomId = meetingId ? std::nullopt : roomId;
    record.userId = _parts.userId;
    _parts.outbox->put(record);

    _capturing = true;
    _appName = name;
    LiveCapture live;
    live.recordingId = recordingId;
    live.title = name;
    live.kind = QStringLiteral("in_person");
    live.connectedAt = now;
    live.workspaceId = workspace;
    setLiveCapture(live);
    _changed();
    refreshOnDevice();
    spawn(_queue.startLive(record), "in-person capture start");
    co_return true;
}

QCoro::Task<void> MeetingCaptureService::stopInPerson()
{
    if (!_inPerson || !_live)
        co_return;
    const LiveCapture stopped = *_live;
    const AliveGuard alive = _alive.guard();
    _inPerson = false;
    co_await _parts.hostAnswer(QStringLiteral("inPersonStop"), Json());
    if (!alive)
        co_return;
    _clearRecording();
    if (const std::optional<PendingCapture> record = _parts.outbox->find(stopped.recordingId)) {
        _queue.store(record->copyWith({.endedAt = _now(), .stage = CaptureStage::pending}));
        _endedRecordings.append(stopped);
        Q_EMIT recordingEnded(stopped);
        spawn(_queue.drain(), "capture drain");
    }
}

void MeetingCaptureService::addSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans)
{
    if (!_live || spans.isEmpty() || !_parts.outbox)
        return;
    const std::optional<PendingCapture> record = _parts.outbox->find(_live->recordingId);
    if (!record || !record->meetingUrl || !CallServices::sameMeeting(*record->meetingUrl, meetingUrl))
        return;
    _queue.store(record->copyWith({.speaking = SpeakingSpan::merged(record->speaking + spans)}));
    _seen.requestSeenReport();
}

} // namespace tolvik
