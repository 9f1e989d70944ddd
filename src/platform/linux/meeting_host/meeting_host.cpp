#include "platform/linux/meeting_host/meeting_host.h"

#include "core/links/desktop_links.h"
#include "platform/host_channels.h"
#include "platform/linux/meeting_host/meeting_call_detector.h"
#include "utils/async/spawn.h"
#include "utils/files/private_folder.h"
#include "utils/logging/logging.h"
#include "utils/paths/file_guards.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace tolvik {

namespace {

constexpr qint64 kSeenEveryMicros = 15'000'000;

QString meetingHostText(const Json& args, const char* key)
{
    if (!args.is_object())
        return {};
    const auto found = args.find(key);
    return found != args.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

QStringList meetingHostTexts(const Json& list)
{
    QStringList texts;
    if (!list.is_array())
        return texts;
    for (const Json& item : list)
        if (item.is_string())
            texts.append(QString::fromStdString(item.get<std::string>()));
    return texts;
}

Json meetingHostList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

QString meetingHostCanonical(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir::fromNativeSeparators(path)) : canonical;
}

} // namespace

MeetingHost::MeetingHost(Parts parts, QObject* parent)
    : QObject(parent)
    , _parts(std::move(parts))
{
    if (!_parts.openLink)
        _parts.openLink = &openWebLink;
    if (!_parts.recorder) {
        logInfo("meeting_host", QStringLiteral("no recording pipeline in this build: meeting capture stays off"));
        _toldNoServer = true;
    }
    if (RecordingStreamWatch* watch = _parts.streams.get()) {
        connect(watch, &RecordingStreamWatch::serverChanged, this, &MeetingHost::noteServer);
        MeetingCallDetector::Parts detection;
        detection.host = this;
        detection.windowTitles = _parts.windowTitles;
        detection.watch = watch;
        _detector = std::make_unique<MeetingCallDetector>(std::move(detection));
    } else if (_parts.recorder && !_parts.recorder->available()) {
        noteServer(false);
    }
}

MeetingHost::~MeetingHost()
{
    _alive.invalidate();
    _detector.reset();
    if (_current)
        _current->titleLook.cancel();
    if (_parts.channels)
        _parts.channels->removeHandler(kChannel);
}

bool MeetingHost::canRecord() const
{
    return _parts.recorder && _parts.recorder->available();
}

void MeetingHost::noteServer(bool up)
{
    // One line, the first time: the sound server may come and go with the session.
    if (up || _toldNoServer)
        return;
    _toldNoServer = true;
    logInfo("meeting_host", QStringLiteral("no sound server to record from: meeting capture stays off"));
}

void MeetingHost::install()
{
    if (!_parts.channels)
        return;
    _parts.channels->setHandler(kChannel, [this, alive = _alive.guard()](QString method, Json args) -> QCoro::Task<Json> {
        if (!alive)
            throw HostChannelNotImplementedError(kChannel, method);
        co_return co_await handle(std::move(method), std::move(args));
    });
}

std::optional<QString> MeetingHost::recordingId() const
{
    return _current ? std::optional<QString>(_current->recordingId) : std::nullopt;
}

QCoro::Task<Json> MeetingHost::handle(QString method, Json args)
{
    if (method == u"setEnabled") {
        setEnabled(args.is_boolean() && args.get<bool>());
        co_return Json();
    }
    if (method == u"setCallServices") {
        setCallServices(args);
        co_return Json();
    }
    if (method == u"setNeverRecord") {
        setNeverRecord(args);
        co_return Json();
    }
    if (method == u"startOffered")
        co_return startOffered(args);
    if (method == u"dismissOffer") {
        _offers.remove(meetingHostText(args, "offerId"));
        co_return Json();
    }
    if (method == u"stopSession")
        co_return co_await stopCurrent(false);
    if (method == u"inPersonStart")
        co_return inPersonStart(args);
    if (method == u"inPersonStop")
        co_return co_await stopCurrent(true);
    if (method == u"discardSession")
        co_return co_await discard(args);
    if (method == u"setRecordingSilenced")
        co_return silence(args);
    if (method == u"setLiveAudio")
        co_return liveAudio(args);
    if (method == u"finalizeRecording")
        co_return co_await finalize(args);
    if (method == u"openInBrowser") {
        const QString link = meetingHostText(args, "link").trimmed();
        // Only web addresses: a "javascript:" or "file:" link never reaches the desktop.
        co_return Json(isHttpAddress(QUrl(link, QUrl::StrictMode)) && _parts.openLink(link));
    }
    throw HostChannelNotImplementedError(kChannel, method);
}

void MeetingHost::setEnabled(bool enabled)
{
    _enabled = enabled;
    if (enabled)
        return;
    // Capture turned off: offers already shown go away.
    const QStringList offers = _offers.keys();
    for (const QString& offerId : offers)
        endOffer(offerId);
}

void MeetingHost::setNeverRecord(const Json& keys)
{
    const QStringList list = meetingHostTexts(keys);
    _neverRecord = QSet<QString>(list.begin(), list.end());
    QStringList ended;
    for (auto it = _offers.cbegin(); it != _offers.cend(); ++it)
        if (_neverRecord.contains(it->call.neverRecordKey))
            ended.append(it.key());
    for (const QString& offerId : ended)
        endOffer(offerId);
}

void MeetingHost::setCallServices(const Json& list)
{
    if (!list.is_array())
        return;
    QList<MeetingCallService> services;
    for (const Json& item : list) {
        if (!item.is_object())
            continue;
        MeetingCallService service;
        service.id = meetingHostText(item, "id");
        service.name = meetingHostText(item, "name");
        service.tabPatterns = meetingHostTexts(item.value("tabPatterns", Json()));
        service.titlePatterns = meetingHostTexts(item.value("titlePatterns", Json()));
        services.append(std::move(service));
    }
    _callServices = std::move(services);
}

std::optional<QString> MeetingHost::offerCall(const DetectedMeetingCall& call)
{
    if (!_enabled || (!call.neverRecordKey.isEmpty() && _neverRecord.contains(call.neverRecordKey)))
        return std::nullopt;
    const QString offerId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    _offers.insert(offerId, Offer{call});
    Json args{{"offerId", offerId.toStdString()},
              {"appName", call.appName.toStdString()},
              {"bundleId", call.bundleId.toStdString()},
              {"neverRecordKey", call.neverRecordKey.toStdString()}};
    if (!call.meetingUrl.isEmpty())
        args["meetingUrl"] = call.meetingUrl.toStdString();
    if (!call.callType.isEmpty())
        args["callType"] = call.callType.toStdString();
    send(QStringLiteral("captureDetected"), std::move(args));
    return offerId;
}

void MeetingHost::endOffer(const QString& offerId)
{
    if (_offers.remove(offerId) > 0)
        send(QStringLiteral("captureOfferEnded"), Json{{"offerId", offerId.toStdString()}});
}

void MeetingHost::noteWindowText(const QString& text)
{
    if (!_current || _current->inPerson || text.isEmpty())
        return;
    if (!_current->windowText.contains(text))
        _current->windowText.append(text);
    const qint64 nowMicros = _parts.clock->monotonicMicros();
    if (_current->lastSeenMicros && nowMicros - *_current->lastSeenMicros < kSeenEveryMicros)
        return;
    _current->lastSeenMicros = nowMicros;
    send(QStringLiteral("captureSeen"), Json{{"recordingId", _current->recordingId.toStdString()},
                                              {"windowText", meetingHostList(_current->windowText)},
                                              {"people", Json::array()},
                                              {"speaking", Json::array()}});
}

void MeetingHost::noteBrowserNeedsAccessibility(const QString& appName)
{
    if (_enabled)
        send(QStringLiteral("browserNeedsAccessibility"), Json{{"appName", appName.toStdString()}});
}

Json MeetingHost::startOffered(const Json& args)
{
    const QString offerId = meetingHostText(args, "offerId");
    const auto offer = _offers.constFind(offerId);
    if (!_enabled || offer == _offers.cend() || _current)
        return Json(false);
    const DetectedMeetingCall call = offer->call;
    const QString recordingId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::optional<QString> folder = folderFor(recordingId);
    QString problem;
    if (!folder || !makePrivateFolder(*folder) || !startRecording(recordingId, *folder, false, &problem)) {
        logWarning("meeting_host", QStringLiteral("a call recording did not start: %1").arg(problem));
        if (folder)
            removeInside(*folder, {_parts.recordingsRoot});
        return Json(false);
    }
    _offers.remove(offerId);
    Json started{{"recordingId", recordingId.toStdString()},
                 {"appName", call.appName.toStdString()},
                 {"bundleId", call.bundleId.toStdString()},
                 {"neverRecordKey", call.neverRecordKey.toStdString()},
                 {"micPath", QString(*folder + u'/' + kMicFile).toStdString()},
                 {"systemPath", QString(*folder + u'/' + kSystemFile).toStdString()}};
    if (!call.meetingUrl.isEmpty())
        started["meetingUrl"] = call.meetingUrl.toStdString();
    if (!call.callType.isEmpty())
        started["callType"] = call.callType.toStdString();
    if (args.contains("workspaceId"))
        started["workspaceId"] = args["workspaceId"].is_string() ? args["workspaceId"] : Json();
    if (args.contains("roomId") && args["roomId"].is_string())
        started["roomId"] = args["roomId"];
    _current->started = started;
    send(QStringLiteral("captureStarted"), std::move(started));
    if (call.pid > 0 && _parts.windowTitles && _parts.scheduler) {
        lookAtTitles(call.pid);
        if (_current)
            _current->titleLook = _parts.scheduler->periodic(kTitleLookMs, [this, alive = _alive.guard(), pid = call.pid] {
                if (alive)
                    lookAtTitles(pid);
            });
    }
    return Json(true);
}

void MeetingHost::lookAtTitles(qint64 pid)
{
    if (!_current || _current->stopping)
        return;
    for (const QString& title : _parts.windowTitles(pid))
        noteWindowText(title.trimmed());
}

Json MeetingHost::inPersonStart(const Json& args)
{
    const QString recordingId = meetingHostText(args, "recordingId");
    const std::optional<QString> folder = folderFor(recordingId);
    // The folder must be the recording's own under the recordings root, nothing else.
    if (!folder || _current || idOfFolder(meetingHostText(args, "folder")) != recordingId)
        return Json();
    if (!canRecord() || !makePrivateFolder(*folder))
        return Json();
    QString problem;
    if (!startRecording(recordingId, *folder, true, &problem)) {
        logWarning("meeting_host", QStringLiteral("an in-person recording did not start: %1").arg(problem));
        return Json();
    }
    return Json(QString(*folder + u'/' + kMicFile).toStdString());
}

bool MeetingHost::startRecording(const QString& recordingId, const QString& folder, bool inPerson, QString* problem)
{
    if (!canRecord()) {
        *problem = QStringLiteral("no sound server");
        return false;
    }
    MeetingTracks tracks;
    tracks.micPath = folder + u'/' + kMicFile;
    if (!inPerson)
        tracks.systemPath = folder + u'/' + kSystemFile;
    // A recording is the user's alone: its tracks exist 0600 before the recorder writes into them.
    for (const QString& path : {tracks.micPath, tracks.systemPath}) {
        if (!path.isEmpty() && !makePrivateFile(path)) {
            *problem = QStringLiteral("the recording's files could not be made");
            return false;
        }
    }
    std::unique_ptr<MeetingRecording> recording = _parts.recorder->start(tracks, eventsFor(recordingId), problem);
    if (!recording)
        return false;
    _current = std::make_unique<Current>();
    _current->recordingId = recordingId;
    _current->folder = folder;
    _current->inPerson = inPerson;
    _current->recording = std::move(recording);
    return true;
}

MeetingRecordingEvents MeetingHost::eventsFor(const QString& recordingId)
{
    // A late callback of an earlier recording must not speak for the current one.
    auto current = [this, alive = _alive.guard(), recordingId] {
        return alive && _current && _current->recordingId == recordingId && !_current->stopping;
    };
    const std::string id = recordingId.toStdString();
    MeetingRecordingEvents events;
    events.connected = [this, current, id] {
        if (current() && !_current->inPerson)
            send(QStringLiteral("captureConnected"),
                 Json{{"recordingId", id}, {"connectedAt", now().toStdString()}, {"people", Json::array()}});
    };
    events.noAudio = [this, current, id] {
        if (current() && !_current->inPerson)
            send(QStringLiteral("captureNoAudio"), Json{{"recordingId", id}});
    };
    events.problem = [this, current, id](const QString& problem) {
        if (current())
            send(QStringLiteral("captureProblem"), Json{{"recordingId", id}, {"problem", problem.toStdString()}});
    };
    events.live = [this, current, id](const QString& track, const QByteArray& pcm) {
        if (!current())
            return;
        std::vector<std::uint8_t> bytes(pcm.begin(), pcm.end());
        send(QStringLiteral("liveAudio"),
             Json{{"recordingId", id}, {"track", track.toStdString()}, {"pcm", Json::binary(std::move(bytes))}});
    };
    return events;
}

QCoro::Task<std::shared_ptr<MeetingHost::Current>> MeetingHost::endCurrent()
{
    _current->stopping = true;
    _current->titleLook.cancel();
    const AliveGuard alive = _alive.guard();
    co_await _current->recording->stop();
    if (!alive || !_current)
        co_return std::shared_ptr<Current>();
    co_return std::shared_ptr<Current>(std::move(_current));
}

QCoro::Task<Json> MeetingHost::stopCurrent(bool inPerson)
{
    if (!_current || _current->inPerson != inPerson || _current->stopping)
        co_return Json();
    QCoro::Task<std::shared_ptr<Current>> ending = endCurrent();
    const std::shared_ptr<Current> ended = co_await std::move(ending);
    if (!ended)
        co_return Json();
    // The app ends an in-person recording itself once this call returns.
    if (inPerson)
        co_return Json();
    Json details = ended->started;
    details["endedAt"] = now().toStdString();
    details["people"] = Json::array();
    details["windowText"] = meetingHostList(ended->windowText);
    details["speaking"] = Json::array();
    send(QStringLiteral("captureEnded"), std::move(details));
    co_return Json();
}

QCoro::Task<Json> MeetingHost::discard(Json args)
{
    const QString recordingId = meetingHostText(args, "recordingId");
    if (!_current || _current->recordingId != recordingId || _current->stopping)
        co_return Json();
    QCoro::Task<std::shared_ptr<Current>> ending = endCurrent();
    const std::shared_ptr<Current> dropped = co_await std::move(ending);
    if (!dropped)
        co_return Json();
    dropped->recording.reset();
    if (!removeInside(dropped->folder, {_parts.recordingsRoot}))
        logWarning("meeting_host", QStringLiteral("a discarded recording's folder could not be removed"));
    send(QStringLiteral("captureDiscarded"), Json{{"recordingId", recordingId.toStdString()}});
    co_return Json();
}

QCoro::Task<Json> MeetingHost::finalize(Json args)
{
    const QString folder = args.is_string() ? QString::fromStdString(args.get<std::string>()) : QString();
    const std::optional<QString> recordingId = idOfFolder(folder);
    if (!recordingId || !_parts.recorder || (_current && _current->recordingId == *recordingId))
        co_return Json(false);
    const QString root = *folderFor(*recordingId);
    const QString mic = root + u'/' + kMicFile;
    const QString system = root + u'/' + kSystemFile;
    const AliveGuard alive = _alive.guard();
    // Fragmented files need no repair: each readable track is kept as it is.
    QCoro::Task<bool> micReadable = _parts.recorder->readable(mic);
    if (!co_await std::move(micReadable) || !alive)
        co_return Json(false);
    if (!QFileInfo::exists(system))
        co_return Json(true);
    QCoro::Task<bool> systemReadable = _parts.recorder->readable(system);
    co_return Json(co_await std::move(systemReadable));
}

Json MeetingHost::silence(const Json& args)
{
    if (!_current || _current->recordingId != meetingHostText(args, "recordingId") || _current->stopping)
        return Json(false);
    const auto silenced = args.find("silenced");
    _current->recording->setMuted(silenced != args.end() && silenced->is_boolean() && silenced->get<bool>());
    return Json(true);
}

Json MeetingHost::liveAudio(const Json& args)
{
    if (!_current || _current->recordingId != meetingHostText(args, "recordingId") || _current->stopping)
        return Json(false);
    const auto enabled = args.find("enabled");
    const bool on = enabled != args.end() && enabled->is_boolean() && enabled->get<bool>();
    _current->recording->setLiveAudio(on);
    return Json(on);
}

std::optional<QString> MeetingHost::folderFor(const QString& recordingId) const
{
    if (!isSafeFileName(recordingId) || _parts.recordingsRoot.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(_parts.recordingsRoot) + u'/' + recordingId;
}

std::optional<QString> MeetingHost::idOfFolder(const QString& folder) const
{
    if (folder.isEmpty() || _parts.recordingsRoot.isEmpty() || !QDir::isAbsolutePath(folder))
        return std::nullopt;
    const QFileInfo info(meetingHostCanonical(folder));
    const QString name = info.fileName();
    if (!isSafeFileName(name) || meetingHostCanonical(info.path()) != meetingHostCanonical(_parts.recordingsRoot))
        return std::nullopt;
    return name;
}

void MeetingHost::send(const QString& method, Json args)
{
    if (!_parts.channels)
        return;
    spawn(_parts.channels->callApp(kChannel, method, std::move(args)), "meeting host event");
}

QString MeetingHost::now() const
{
    return formatWireTime(_parts.clock->now());
}

} // namespace tolvik
