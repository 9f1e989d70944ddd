// The upload queue of MeetingCaptureService: one drain at a time over the account's captures in
// the device outbox.
#include "services/meetings/meeting_capture_service.h"

#include "services/backend/backend_api_exception.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "services/meetings/meeting_capture_port.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/paths/file_guards.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <nlohmann/json.hpp>

#include <qcoro/qcorosignal.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcCaptureQueue, "tolvik.meetings.capture_queue")

const char* const kCaptureMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString captureQueueDayLabel(Instant when)
{
    const QDate day = toDateTime(when, localTimeZone()).date();
    return QString::number(day.day()) + QLatin1Char(' ') + QLatin1String(kCaptureMonths[day.month() - 1]);
}

qint64 captureQueueMinutes(const PendingCapture& capture)
{
    return std::max<qint64>(1, (capture.endedAt.micros() - capture.connectedAt.micros()) / 60'000'000);
}

// 09:00 local time of the calendar day after `when`.
Instant captureQueueNextMorning(Instant when)
{
    const QTimeZone zone = localTimeZone();
    const QDate next = toDateTime(when, zone).date().addDays(1);
    const QDateTime morning(next, QTime(9, 0), zone);
    return instantFromDateTime(morning).value_or(when);
}

bool captureQueueCodeIn(const QString& code, std::initializer_list<const char*> codes)
{
    return std::any_of(codes.begin(), codes.end(), [&code](const char* one) { return code == QLatin1String(one); });
}

QString captureQueueCafForm(const QString& path)
{
    return path.endsWith(QLatin1String(".m4a")) ? path.left(path.size() - 4) + QStringLiteral(".caf") : QString();
}

const QString kCaptureKeptOnThis = QStringLiteral(" · kept on this computer until you pick");

} // namespace

MeetingCaptureService::MeetingCaptureService(MeetingCaptureQueueParts parts) : _parts(std::move(parts))
{
    // A reminder held back by a recording or an offer may still show once both are gone.
    connect(this, &MeetingCaptureService::liveCaptureChanged, this, [this] { _reminders.idleChanged(); });
    connect(this, &MeetingCaptureService::offerChanged, this, [this] { _reminders.idleChanged(); });
    if (!_parts.outbox)
        return;
    // The person hears when the queue cannot be kept on this device.
    connect(_parts.outbox, &MeetingCaptureOutbox::problemChanged, this, [this] { _notices.showStoreProblem(); });
    if (_parts.outbox->problem())
        _notices.showStoreProblem();
}

MeetingCaptureService::~MeetingCaptureService()
{
    _alive.invalidate();
    if (_removeTeardown)
        _removeTeardown();
    _queue.stop();
    _reminders.stop();
    _seen.stop();
}

std::optional<QString> MeetingCaptureQueue::trackFile(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString caf = captureQueueCafForm(path);
    if (!caf.isEmpty() && QFileInfo(caf).isFile())
        return caf;
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

QString MeetingCaptureQueue::contentTypeOf(const QString& path)
{
    return path.endsWith(QLatin1String(".caf")) ? QStringLiteral("audio/x-caf") : QStringLiteral("audio/mp4");
}

QString MeetingCaptureNotices::pickTitle(const PendingCapture& capture)
{
    return capture.kind == u"call" ? QStringLiteral("Where should notes for this call go?")
                                   : QStringLiteral("Where should notes for this meeting go?");
}

int MeetingCaptureNotices::idFor(const QString& recordingId)
{
    quint32 hash = 2166136261u;
    for (const char byte : recordingId.toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return kFirstRecordingNoticeId + static_cast<int>(hash & 0x7FFFu);
}

qint64 MeetingCaptureQueue::retryDelayFor(int attempts)
{
    const qint64 minutes = attempts >= 6 ? 60 : std::min<qint64>(60, qint64(1) << std::max(0, attempts));
    return minutes * 60'000;
}

Instant MeetingCaptureService::_now() const
{
    return _parts.clock->now();
}

QList<PendingCapture> MeetingCaptureQueue::own() const
{
    return _parts.outbox ? _parts.outbox->loadFor(_parts.userId) : QList<PendingCapture>();
}

std::optional<PendingCapture> MeetingCaptureQueue::ownCapture(const QString& recordingId) const
{
    std::optional<PendingCapture> found = _parts.outbox ? _parts.outbox->find(recordingId) : std::nullopt;
    if (found && !found->userId.isEmpty() && found->userId != _parts.userId)
        return std::nullopt;
    return found;
}

void MeetingCaptureQueue::store(const PendingCapture& capture)
{
    if (!_parts.outbox->find(capture.recordingId))
        return;
    _parts.outbox->put(capture.userId.isEmpty() ? capture.copyWith({.userId = _parts.userId}) : capture);
}

void MeetingCaptureQueue::stop()
{
    _retryTimer.cancel();
    _heldTimer.cancel();
}

void MeetingCaptureQueue::_drop(const QString& recordingId)
{
    _parts.outbox->remove(recordingId);
}

void MeetingCaptureNotices::showStoreProblem()
{
    if (const std::optional<QString>& problem = _parts.outbox->problem())
        show(kStoreNoticeId, QStringLiteral("Tolvik could not save meeting recordings"), *problem);
}

void MeetingCaptureNotices::show(int id, QString title, QString body, QString payload)
{
    if (_parts.notices)
        spawn(_parts.notices(id, std::move(title), std::move(body), std::move(payload)), "capture notice");
}

QCoro::Task<void> MeetingCaptureQueue::drain()
{
    if (!_parts.outbox)
        co_return;
    if (_draining) {
        _drainAgain = true;
        const std::shared_ptr<MeetingCaptureDrainRun> run = _draining;
        if (!run->done)
            co_await qCoro(run.get(), &MeetingCaptureDrainRun::finished);
        if (run->error)
            std::rethrow_exception(run->error);
        co_return;
    }
    const std::shared_ptr<MeetingCaptureDrainRun> run = std::make_shared<MeetingCaptureDrainRun>();
    _draining = run;
    const AliveGuard alive = _alive;
    try {
        co_await _send();
    } catch (...) {
        run->error = std::current_exception();
    }
    if (alive)
        _draining.reset();
    run->done = true;
    Q_EMIT run->finished();
    if (run->error)
        std::rethrow_exception(run->error);
}

QCoro::Task<void> MeetingCaptureQueue::_send()
{
    const AliveGuard alive = _alive;
    if (_s.onChanged)
        _s.onChanged();
    std::exception_ptr error;
    try {
        co_await _parts.outbox->ready();
        if (!alive)
            co_return;
        do {
            _drainAgain = false;
            const QList<PendingCapture> snapshot = own();
            for (const PendingCapture& capture : snapshot) {
                co_await _advance(capture);
                if (!alive)
                    co_return;
            }
            _tidyHeld();
        } while (_drainAgain);
        // A pass whose writes did not reach the disk fails: its callers hear of it.
        co_await _parts.outbox->flush();
        if (!alive)
            co_return;
    } catch (...) {
        error = std::current_exception();
    }
    _publishLists();
    _scheduleRetry();
    if (_s.onChanged)
        _s.onChanged();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> MeetingCaptureQueue::_advance(PendingCapture capture)
{
    if (capture.stage == CaptureStage::held || capture.stage == CaptureStage::recording)
        co_return;
    const std::optional<QString> mic = trackFile(capture.micPath);
    const std::optional<QString> system = trackFile(capture.systemPath);
    if (!mic && !system) {
        _drop(capture.recordingId);
        if (capture.problem)
            _s.notices().show(MeetingCaptureNotices::kProblemNoticeId, QStringLiteral("Tolvik could not record ") + capture.appName,
                  QStringLiteral("Nothing was saved: ") + *capture.problem + QLatin1Char('.'));
        co_return;
    }
    const AliveGuard alive = _alive;
    PendingCapture latest = capture;
    std::optional<BackendApiException> refused;
    std::optional<QString> failure;
    try {
        if (!latest.sessionId || !latest.captureId) {
            const CaptureStartAnswer answer = co_await _start(latest);
            if (!alive)
                co_return;
            if (!answer.decided) {
                _hold(latest, answer);
                co_return;
            }
            latest = latest.copyWith({.attempts = 0,
                                      .captureId = answer.captureId,
                                      .roomId = answer.roomId,
                                      .sessionId = answer.sessionId,
                                      .workspaceId = answer.workspaceId});
        }
        latest = latest.copyWith({.stage = CaptureStage::uploading});
        store(latest);
        const QList<CaptureUpload> uploads = co_await _parts.api->uploadUrls(*latest.captureId, *latest.sessionId);
        if (!alive)
            co_return;
        QStringList tracks;
        for (const CaptureUpload& upload : uploads) {
            const std::optional<QString> file = upload.track == u"mic" || upload.track == u"file" ? mic
                                                : upload.track == u"system"                       ? system
                                                                                                  : std::nullopt;
            if (!file)
                continue;
            co_await _parts.uploadTrack(QUrl(upload.url), *file, contentTypeOf(*file));
            if (!alive)
                co_return;
            tracks.append(upload.track);
        }
        if (tracks.isEmpty()) {
            // Nothing went up: the recording stays until a finish or a refusal lets it go.
            store(latest.copyWith({.attempts = latest.attempts + 1, .lastError = QStringLiteral("no_upload_address")}));
            co_return;
        }
        co_await _finish(latest, tracks);
        if (!alive)
            co_return;
        _drop(latest.recordingId);
    } catch (const BackendApiException& error) {
        refused = error;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    if (refused)
        _failed(latest, *refused);
    else if (failure) {
        qCWarning(lcCaptureQueue) << "capture" << latest.recordingId << "failed:" << *failure;
        store(latest.copyWith({.attempts = latest.attempts + 1, .lastError = *failure}));
    }
}

QCoro::Task<CaptureStartAnswer> MeetingCaptureQueue::_start(const PendingCapture& capture)
{
    CaptureStartRequest request;
    if (capture.kind == u"call") {
        request.appName = capture.appName;
        request.browser = capture.browser;
        if (!capture.bundleId.isEmpty())
            request.bundleId = capture.bundleId;
    }
    request.captureKey = capture.captureKey;
    request.kind = capture.kind;
    request.meetingId = capture.meetingId;
    request.meetingLink = capture.meetingUrl;
    request.startedAt = capture.connectedAt;
    request.title = capture.title;
    request.workspaceId = capture.workspaceId;
    request.people = capture.people;
    if (!capture.sessionId)
        request.roomId = capture.roomId;
    co_return co_await _parts.api->start(std::move(request));
}

QCoro::Task<void> MeetingCaptureQueue::_finish(const PendingCapture& capture, QStringList tracks)
{
    const AliveGuard alive = _alive;
    bool again = false;
    try {
        co_await _parts.api->finish(*capture.captureId, *capture.sessionId, tracks, capture.people,
                                    capture.speakingEntries(), capture.windowText);
    } catch (const BackendApiException& error) {
        if (error.status() != 422)
            throw;
        again = true;
    }
    // The queue can go with its account while the finish is out; the kept capture is finished
    // again by the account's next queue.
    if (!again || !alive)
        co_return;
    bool refusedAgain = false;
    try {
        co_await _parts.api->finish(*capture.captureId, *capture.sessionId, tracks);
    } catch (const BackendApiException& error) {
        if (error.status() != 422)
            throw;
        refusedAgain = true;
    }
    // Refused twice: the backend has not taken the audio, so the recording must stay.
    if (refusedAgain)
        throw BackendApiException(422, QStringLiteral("http_422"), QStringLiteral("The capture was not finished."));
}

PendingCapture MeetingCaptureQueue::_followMove(const PendingCapture& capture, const Json& details)
{
    PendingCapture::Changes changes;
    if (const Json* session = JsonRead::field(details, "session_id"); session && session->is_string())
        changes.sessionId = QString::fromStdString(session->get<std::string>());
    if (const Json* room = JsonRead::field(details, "room_id"); room && room->is_string())
        changes.roomId = QString::fromStdString(room->get<std::string>());
    if (const Json* workspace = JsonRead::field(details, "workspace_id"); workspace && workspace->is_string())
        changes.workspaceId = QString::fromStdString(workspace->get<std::string>());
    return capture.copyWith(changes);
}

void MeetingCaptureQueue::_failed(const PendingCapture& capture, const BackendApiException& error)
{
    const QString& code = error.code();
    qCInfo(lcCaptureQueue) << "capture" << capture.recordingId << "refused:" << code;
    const Json* movedTo = JsonRead::field(error.details(), "session_id");
    if (code == u"capture_moved" && movedTo && movedTo->is_string()) {
        store(_followMove(capture, error.details()).copyWith({.stage = CaptureStage::pending}));
        _drainAgain = true;
    } else if (captureQueueCodeIn(code, {"capture_closed", "in_tolvik_call"}) || (code == u"not_found" && capture.sessionId)) {
        _drop(capture.recordingId);
    } else if (capture.meetingId && !capture.sessionId && captureQueueCodeIn(code, {"not_found", "meeting_app_mismatch"})) {
        store(capture.copyWith({.clearMeeting = true}));
        _drainAgain = true;
    } else if (capture.roomId && !capture.sessionId
               && captureQueueCodeIn(code, {"room_not_allowed", "room_fixed", "not_found"})) {
        store(capture.copyWith({.clearSession = true}));
        _drainAgain = true;
    } else if (code == u"record_capture_off" && capture.kind == u"call") {
        _drop(capture.recordingId);
    } else if (captureQueueCodeIn(code, {"not_member", "workspace_fixed"})) {
        store(capture.copyWith({.heldSince = capture.heldSince.value_or(_parts.clock->now()),
                                 .lastError = code,
                                 .stage = CaptureStage::held}));
    } else {
        store(capture.copyWith({.attempts = capture.attempts + 1, .lastError = code}));
    }
}

void MeetingCaptureQueue::_hold(const PendingCapture& capture, const CaptureStartAnswer& answer)
{
    const bool first = !capture.heldSince;
    store(capture.copyWith({.attempts = 0,
                             .guess = answer.guess,
                             .heldSince = capture.heldSince.value_or(_parts.clock->now()),
                             .options = answer.options,
                             .stage = CaptureStage::held}));
    if (!first)
        return;
    _s.notices().show(MeetingCaptureNotices::idFor(capture.recordingId), MeetingCaptureNotices::pickTitle(capture),
          capture.appName + QStringLiteral(" · ") + QString::number(captureQueueMinutes(capture)) + QStringLiteral(" min")
              + kCaptureKeptOnThis,
          MeetingCaptureNotices::kPickPayloadPrefix + capture.recordingId);
    if (_s.notices().onPickCapture)
        _s.notices().onPickCapture(capture.recordingId);
}

void MeetingCaptureQueue::_tidyHeld()
{
    const Instant now = _parts.clock->now();
    for (const PendingCapture& capture : own()) {
        if (capture.stage != CaptureStage::held || !capture.heldSince)
            continue;
        const qint64 heldSecs = (now.micros() - capture.heldSince->micros()) / 1'000'000;
        const QString day = captureQueueDayLabel(capture.connectedAt);
        const int id = MeetingCaptureNotices::idFor(capture.recordingId);
        const QString payload = MeetingCaptureNotices::kPickPayloadPrefix + capture.recordingId;
        if (heldSecs >= kHoldLimitSecs) {
            _drop(capture.recordingId);
            _s.notices().show(id, QStringLiteral("A call recording was deleted"),
                  QStringLiteral("Nobody picked where the ") + capture.appName + QStringLiteral(" call from ") + day
                      + QStringLiteral(" belonged."));
        } else if (heldSecs >= kHoldWarnSecs && !capture.expiryNoticeAt) {
            store(capture.copyWith({.expiryNoticeAt = now}));
            _s.notices().show(id, QStringLiteral("A call recording will be deleted tomorrow"),
                  QStringLiteral("Pick where the ") + capture.appName + QStringLiteral(" call from ") + day
                      + QStringLiteral(" belongs to keep its notes."),
                  payload);
        } else if (!capture.remindedAt && now >= captureQueueNextMorning(*capture.heldSince)) {
            store(capture.copyWith({.remindedAt = now}));
            _s.notices().show(id, MeetingCaptureNotices::pickTitle(capture), capture.appName + QStringLiteral(" · ") + day + kCaptureKeptOnThis, payload);
        }
    }
}

void MeetingCaptureQueue::_scheduleRetry()
{
    _retryTimer.cancel();
    _retryDelayMs.reset();
    Scheduler& scheduler = *_parts.scheduler;
    std::optional<int> most;
    bool held = false;
    for (const PendingCapture& capture : own()) {
        if (capture.stage == CaptureStage::pending || capture.stage == CaptureStage::uploading)
            most = std::max(most.value_or(0), capture.attempts);
        held = held || capture.stage == CaptureStage::held;
    }
    const auto drainLater = [this, alive = _alive] {
        if (alive)
            spawn(drain(), "capture queue drain");
    };
    if (most) {
        _retryDelayMs = retryDelayFor(*most);
        _retryTimer = scheduler.singleShot(*_retryDelayMs, drainLater);
    }
    _heldTimer.cancel();
    if (held)
        _heldTimer = scheduler.singleShot(kHeldTidyMs, drainLater);
}

void MeetingCaptureQueue::_publishLists()
{
    _held.clear();
    for (const PendingCapture& capture : own()) {
        if (capture.stage == CaptureStage::held)
            _held.append(capture);
    }
    _s.refreshOnDevice();
}

void MeetingCaptureService::refreshOnDevice()
{
    _queue.readOnDevice();
    Q_EMIT onDeviceCapturesChanged();
}

QCoro::Task<void> MeetingCaptureQueue::pick(QString recordingId, QString workspaceId)
{
    if (!_parts.outbox)
        co_return;
    const std::optional<PendingCapture> found = _parts.outbox->find(recordingId);
    if (!found || (!found->userId.isEmpty() && found->userId != _parts.userId))
        co_return;
    if (found->stage != CaptureStage::recording) {
        _parts.outbox->put(found->copyWith(
            {.attempts = 0, .stage = CaptureStage::pending, .workspaceId = workspaceId, .userId = _parts.userId}));
        co_await drain();
        co_return;
    }
    PendingCapture chosen = found->copyWith({.workspaceId = workspaceId, .userId = _parts.userId});
    _parts.outbox->put(chosen);
    if (!chosen.sessionId)
        co_return; // the live start of the recording in progress takes the choice
    const AliveGuard alive = _alive;
    std::optional<CaptureStartAnswer> answer;
    std::optional<Json> movedDetails;
    try {
        answer = co_await _parts.api->changeWorkspace(*chosen.sessionId, workspaceId);
    } catch (const BackendApiException& error) {
        if (error.code() != u"capture_moved")
            throw;
        movedDetails = error.details();
    }
    if (!alive)
        co_return;
    if (movedDetails) {
        const PendingCapture moved = _followMove(_parts.outbox->find(recordingId).value_or(chosen), *movedDetails);
        store(moved);
        if (moved.workspaceId == workspaceId || !moved.sessionId)
            co_return;
        answer = co_await _parts.api->changeWorkspace(*moved.sessionId, workspaceId);
        if (!alive)
            co_return;
    }
    const std::optional<PendingCapture> kept = _parts.outbox->find(recordingId);
    if (!kept || !answer)
        co_return;
    if (answer->decided)
        store(kept->copyWith({.captureId = answer->captureId,
                               .roomId = answer->roomId,
                               .sessionId = answer->sessionId,
                               .workspaceId = answer->workspaceId}));
    else
        store(kept->copyWith({.guess = answer->guess, .options = answer->options}));
}

QCoro::Task<void> MeetingCaptureQueue::uploadRecording(QString filePath)
{
    if (!_parts.outbox)
        co_return;
    const QString recordingId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<QString> folder = _parts.outbox->folderFor(recordingId);
    if (!folder)
        throw std::runtime_error("no folder for the recording");
    const QFileInfo picked(filePath);
    QString name = picked.fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("recording");
    const QString copy = *folder + QLatin1Char('/') + name;
    if (!QFile::copy(filePath, copy)) {
        // Nothing is queued, so the new folder would only be left behind; it lies inside the
        // recordings folder by construction and is removed only there.
        removeInside(*folder, {_parts.outbox->recordingsRoot()});
        throw std::runtime_error("could not copy the recording: " + filePath.toStdString());
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot > 0 ? name.left(dot) : name).trimmed();
    const Instant now = _parts.clock->now();
    const QDateTime modified = picked.lastModified().toUTC();

    PendingCapture capture;
    capture.recordingId = recordingId;
    capture.captureKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    capture.appName = base.isEmpty() ? QStringLiteral("Uploaded recording") : base;
    if (!base.isEmpty())
        capture.title = base;
    capture.micPath = copy;
    capture.connectedAt = instantFromDateTime(modified).value_or(now);
    capture.endedAt = now;
    capture.kind = QStringLiteral("upload");
    capture.stage = CaptureStage::pending;
    if (_s.activeWorkspaceId)
        capture.workspaceId = _s.activeWorkspaceId();
    capture.userId = _parts.userId;
    _parts.outbox->put(capture);
    co_await drain();
}

void MeetingCaptureQueue::remove(const QString& recordingId)
{
    if (!_parts.outbox)
        return;
    const std::optional<PendingCapture> found = _parts.outbox->find(recordingId);
    if (!found || found->stage == CaptureStage::recording
        || (!found->userId.isEmpty() && found->userId != _parts.userId))
        return;
    _parts.outbox->remove(recordingId);
    // Before the change is told, so a listener counting the held recordings sees it gone.
    _held.removeIf([&recordingId](const PendingCapture& capture) { return capture.recordingId == recordingId; });
    _s.refreshOnDevice();
    if (_s.onChanged)
        _s.onChanged();
}

QCoro::Task<void> MeetingCaptureQueue::recoverInterrupted()
{
    if (!_parts.outbox)
        co_return;
    const AliveGuard alive = _alive;
    co_await _parts.outbox->ready();
    if (!alive)
        co_return;
    for (const PendingCapture& capture : own()) {
        if (capture.stage != CaptureStage::recording)
            continue;
        Instant end = capture.connectedAt;
        for (const QString& path : {capture.micPath, capture.systemPath, captureQueueCafForm(capture.micPath),
                                    captureQueueCafForm(capture.systemPath)}) {
            if (path.isEmpty())
                continue;
            const QFileInfo info(path);
            if (!info.isFile())
                continue;
            if (const std::optional<Instant> modified = instantFromDateTime(info.lastModified().toUTC()))
                end = std::max(end, *modified);
        }
        if (_parts.invokeHost)
            co_await _parts.invokeHost(QStringLiteral("finalizeRecording"), QFileInfo(capture.micPath).absolutePath());
        if (!alive)
            co_return;
        if (const std::optional<PendingCapture> still = _parts.outbox->find(capture.recordingId))
            store(still->copyWith({.endedAt = end, .stage = CaptureStage::pending}));
    }
}

void MeetingCaptureService::stopForSignOut()
{
    _queue.stop();
    const QList<PendingCapture> own = _queue.own();
    const bool recording = std::any_of(own.begin(), own.end(), [](const PendingCapture& capture) {
        return capture.stage == CaptureStage::recording;
    });
    // The capture keeps its user: the next session of that account sends it, no other does.
    if (recording)
        stopCurrentSession();
}

} // namespace tolvik
