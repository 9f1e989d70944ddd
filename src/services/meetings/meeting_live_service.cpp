#include "services/meetings/meeting_live_service.h"

#include "models/meeting_capture/capture_answers.h"
#include "models/meeting_capture/live_transcript_line.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/meetings/meeting_capture_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <nlohmann/json.hpp>

#include <QTimer>

#include <array>

namespace tolvik {

namespace {

const QLoggingCategory& liveNotesLog()
{
    return logCategory("meeting_capture.live");
}

bool liveNotesTrack(const QString& track)
{
    return track == u"mic" || track == u"system" || track == u"room";
}

} // namespace

struct MeetingLiveService::LiveSession
{
    QString recordingId;
    QString sessionId;
    bool paused = false;
    bool off = false;
    bool refused = false;
    std::unique_ptr<LiveTranscriptUplink> uplink;
    std::optional<Instant> openedAt;
    int attempts = 0;
    TimerHandle retryTimer;
    bool audioOn = false;
    int audioGeneration = 0;
};

MeetingLiveService::MeetingLiveService(Parts parts) : _parts(std::move(parts)), _capture(_parts.capture)
{
    if (!_parts.backoff)
        _parts.backoff = &MeetingLiveService::backoffMs;
    if (!_parts.silenceRecording) {
        QPointer<MeetingCaptureService> capture = _capture;
        _parts.silenceRecording = [capture](QString recordingId, bool silenced) -> QCoro::Task<bool> {
            if (!capture)
                co_return false;
            co_return co_await capture->silenceRecording(std::move(recordingId), silenced);
        };
    }
    if (!_capture)
        return;
    const AliveGuard alive = _alive.guard();
    _capture->onLiveNotesStart = [this, alive](const QString& recordingId, const QString& roomId,
                                               const QString& sessionId) {
        if (alive)
            spawn(start(recordingId, roomId, sessionId), "live notes start");
    };
    _capture->onLiveNotesStop = [this, alive] {
        if (alive)
            spawn(stop(), "live notes stop");
    };
    _capture->onLiveAudio = [this, alive](const Json& arguments) {
        if (alive)
            handleNativeAudio(arguments);
    };
    _capture->onOpenMeetingWindow = [this, alive](const QString& roomId, const std::optional<QString>& threadId) {
        if (alive)
            showInSmallWindow(roomId, threadId);
    };
}

MeetingLiveService::~MeetingLiveService()
{
    _alive.invalidate();
    QObject::disconnect(_roomEvents);
    if (_capture) {
        _capture->onLiveNotesStart = {};
        _capture->onLiveNotesStop = {};
        _capture->onLiveAudio = {};
        _capture->onOpenMeetingWindow = {};
    }
    if (_session) {
        _session->retryTimer.cancel();
        _session->uplink.reset();
    }
}

qint64 MeetingLiveService::backoffMs(int attempt)
{
    static constexpr std::array<qint64, 5> steps = {1'000, 2'000, 5'000, 10'000, 30'000};
    const int index = std::clamp(attempt, 1, int(steps.size())) - 1;
    return steps[size_t(index)];
}

std::optional<MeetingLiveService::SessionView> MeetingLiveService::session() const
{
    if (!_session)
        return std::nullopt;
    const LiveSession& s = *_session;
    return SessionView{s.recordingId, s.sessionId,       s.paused,        s.off,  s.refused,
                       bool(s.uplink), s.audioOn, s.attempts, s.retryTimer.isActive()};
}

QCoro::Task<void> MeetingLiveService::start(QString recordingId, QString roomId, QString sessionId)
{
    if (_session && _session->recordingId == recordingId && _session->sessionId == sessionId) {
        if (_session->off)
            co_await _revive(_session);
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    if (_session) {
        co_await stop();
        if (!alive)
            co_return;
    }
    if (const std::optional<QString> silenced = std::exchange(_silencedRecordingId, std::nullopt);
        silenced == recordingId)
        spawn(_applySilence(recordingId, false), "live notes unsilence");

    auto session = std::make_shared<LiveSession>();
    session->recordingId = recordingId;
    session->sessionId = sessionId;
    _session = session;
    try {
        if (_parts.inbox) {
            const std::weak_ptr<LiveSession> weak = session;
            _roomEvents = connect(_parts.inbox, &ChatInboxRouter::messages, this,
                                  [this, weak, roomId](const InboxEvent& event) {
                if (event.roomId != roomId || event.kind != u"chat.message.updated")
                    return;
                if (const SessionRef current = weak.lock())
                    _onRoomEvent(current, event.data);
            });
        }
        _publish();
        co_await _open(session);
    } catch (...) {
        logCaughtFailure(liveNotesLog(), "starting live notes");
        if (alive)
            _off(session);
    }
}

QCoro::Task<void> MeetingLiveService::stop()
{
    if (!_session)
        co_return;
    const SessionRef session = std::exchange(_session, nullptr);
    QObject::disconnect(_roomEvents);
    _roomEvents = {};
    try {
        if (_capture && _capture->liveCapture() && _capture->liveCapture()->recordingId == session->recordingId) {
            LiveCapture live = *_capture->liveCapture();
            live.listening = false;
            live.paused = false;
            _capture->setLiveCapture(live);
        }
        _close(session);
    } catch (...) {
        logCaughtFailure(liveNotesLog(), "stopping live notes");
    }
}

void MeetingLiveService::_publish()
{
    if (!_session || !_capture || !_capture->liveCapture()
        || _capture->liveCapture()->recordingId != _session->recordingId)
        return;
    LiveCapture live = *_capture->liveCapture();
    live.listening = !_session->off;
    live.paused = _session->paused;
    _capture->setLiveCapture(live);
}

QCoro::Task<void> MeetingLiveService::_open(SessionRef session)
{
    if (session != _session || session->paused || session->off || session->uplink)
        co_return;
    session->retryTimer.cancel();
    session->openedAt = _parts.clock->now();
    const AliveGuard alive = _alive.guard();
    const std::weak_ptr<LiveSession> weak = session;
    session->uplink = _parts.makeUplink(session->sessionId, [this, alive, weak](const QString& reason) {
        if (!alive)
            return;
        if (const SessionRef ended = weak.lock())
            _ended(ended, reason);
    });
    const bool on = co_await _audioOn(session);
    if (!alive || on || session != _session)
        co_return;
    co_await stop();
}

QCoro::Task<bool> MeetingLiveService::_audioOn(SessionRef session)
{
    if (session->audioOn)
        co_return true;
    session->audioOn = true;
    const int generation = ++session->audioGeneration;
    std::optional<Json> answer;
    if (_parts.invokeNative) {
        try {
            Json payload{{"recordingId", session->recordingId}, {"enabled", true}};
            answer = co_await _parts.invokeNative(QStringLiteral("setLiveAudio"),
                                                  std::move(payload));
        } catch (...) {
            logCaughtFailure(liveNotesLog(), "turning the live audio on");
        }
    }
    if (session->audioGeneration != generation)
        co_return true; // stale: a later step owns the audio now
    co_return answer && answer->is_boolean() && answer->get<bool>();
}

void MeetingLiveService::_audioOff(const SessionRef& session)
{
    if (!session->audioOn)
        return;
    session->audioOn = false;
    ++session->audioGeneration;
    if (!_parts.invokeNative)
        return;
    spawn([](auto invoke, QString recordingId) -> QCoro::Task<void> {
        Json audio{{"recordingId", recordingId}, {"enabled", false}};
        co_await invoke(QStringLiteral("setLiveAudio"), std::move(audio));
    }(_parts.invokeNative, session->recordingId), "live audio off");
}

void MeetingLiveService::_close(const SessionRef& session)
{
    session->retryTimer.cancel();
    if (std::unique_ptr<LiveTranscriptUplink> uplink = std::move(session->uplink))
        uplink->stop();
    _audioOff(session);
}

void MeetingLiveService::_off(const SessionRef& session)
{
    if (session != _session || session->off)
        return;
    session->off = true;
    _publish();
    _close(session);
    if (onNotice)
        onNotice(kGaveUpNotice);
}

QCoro::Task<void> MeetingLiveService::_revive(SessionRef session)
{
    session->off = false;
    session->attempts = 0;
    _publish();
    const AliveGuard alive = _alive.guard();
    try {
        co_await _open(session);
    } catch (...) {
        logCaughtFailure(liveNotesLog(), "reviving live notes");
        if (alive)
            _off(session);
    }
}

void MeetingLiveService::_ended(const SessionRef& session, const QString& reason)
{
    if (session != _session)
        return;
    // The uplink is reporting from inside its own handler: let it go once that has returned.
    if (std::shared_ptr<LiveTranscriptUplink> gone{session->uplink.release()})
        QTimer::singleShot(0, this, [gone] {});
    if (reason == u"capture_ended") {
        _stopLater();
    } else if (reason == u"paused") {
        if (!session->paused) {
            session->paused = true;
            _silence(session->recordingId, true);
            _publish();
        }
        session->attempts = 0;
        _close(session);
    } else if (reason == u"replaced") {
        _close(session);
    } else if (reason == u"refused") {
        session->refused = true;
        _close(session);
    } else {
        if (session->openedAt && _parts.clock->now().millisSince(*session->openedAt) >= kHealthyUplinkMs)
            session->attempts = 0;
        _reconnect(session);
    }
}

void MeetingLiveService::_reconnect(const SessionRef& session)
{
    if (session != _session || session->paused || session->off)
        return;
    if (++session->attempts > kMaxAttempts) {
        _off(session);
        return;
    }
    session->retryTimer.cancel();
    const std::weak_ptr<LiveSession> weak = session;
    const AliveGuard alive = _alive.guard();
    session->retryTimer = _parts.scheduler->singleShot(_parts.backoff(session->attempts), [this, alive, weak] {
        if (!alive)
            return;
        if (const SessionRef due = weak.lock())
            _openLater(due);
    });
}

void MeetingLiveService::_openLater(const SessionRef& session)
{
    spawn(_open(session), "live notes open");
}

void MeetingLiveService::_stopLater()
{
    spawn(stop(), "live notes stop");
}

void MeetingLiveService::_onRoomEvent(const SessionRef& session, const Json& data)
{
    const std::optional<LiveNotesContext> context = LiveNotesContext::fromRoomEvent(data);
    if (!context || session != _session || context->sessionPk != session->sessionId)
        return;
    if (context->notesDocumentId && _capture && _capture->liveCapture()
        && _capture->liveCapture()->recordingId == session->recordingId
        && _capture->liveCapture()->notesDocumentId != context->notesDocumentId) {
        LiveCapture live = *_capture->liveCapture();
        live.notesDocumentId = context->notesDocumentId;
        _capture->setLiveCapture(live);
    }
    if (context->listening)
        _follow(session, *context->listening);
}

void MeetingLiveService::_follow(const SessionRef& session, const LiveListeningState& state)
{
    if (session != _session)
        return;
    if (state.off) {
        _stopLater();
        return;
    }
    if (state.paused) {
        session->refused = false;
        if (!session->paused) {
            session->paused = true;
            session->attempts = 0;
            _silence(session->recordingId, true);
            _publish();
            _close(session);
        }
        return;
    }
    const bool blocked = session->paused || session->refused;
    session->refused = false;
    if (!blocked)
        return; // an uplink closed as replaced stays closed
    if (session->paused) {
        session->paused = false;
        _silence(session->recordingId, false);
        _publish();
    }
    session->attempts = 0;
    _openLater(session);
}

void MeetingLiveService::_silence(const QString& recordingId, bool silenced)
{
    if (silenced == (_silencedRecordingId == recordingId))
        return;
    _silencedRecordingId = silenced ? std::optional<QString>(recordingId) : std::nullopt;
    spawn(_applySilence(recordingId, silenced), "live notes silence");
}

QCoro::Task<void> MeetingLiveService::_applySilence(QString recordingId, bool silenced)
{
    const QString line = QStringLiteral("the recorder of ") + recordingId + QStringLiteral(" did not take silenced: ")
        + (silenced ? QStringLiteral("true") : QStringLiteral("false"));
    try {
        const bool taken = co_await _parts.silenceRecording(recordingId, silenced);
        if (!taken)
            debugTagged(u"MeetingLiveService", line);
    } catch (const std::exception& error) {
        debugTagged(u"MeetingLiveService", line + QStringLiteral(" (") + QString::fromUtf8(error.what()) + u')');
    }
}

void MeetingLiveService::handleNativeAudio(const Json& arguments)
{
    if (!_session || !_session->uplink || !arguments.is_object())
        return;
    const auto recordingId = arguments.find("recordingId");
    if (recordingId == arguments.end() || !recordingId->is_string()
        || recordingId->get_ref<const std::string&>() != _session->recordingId.toStdString())
        return;
    const auto pcm = arguments.find("pcm");
    const auto track = arguments.find("track");
    if (pcm == arguments.end() || !pcm->is_binary() || track == arguments.end() || !track->is_string())
        return;
    const QString name = QString::fromStdString(track->get<std::string>());
    if (!liveNotesTrack(name))
        return;
    const Json::binary_t& bytes = pcm->get_binary();
    _session->uplink->send(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                           name);
}

bool MeetingLiveService::showsHome(const QString& roomId, const std::optional<QString>& threadId) const
{
    return _smallWindow && _windowHome && _windowHome->roomId == roomId && _windowHome->threadId == threadId;
}

void MeetingLiveService::setSmallWindow(bool on)
{
    if (std::exchange(_smallWindow, on) != on)
        Q_EMIT smallWindowChanged(on);
}

void MeetingLiveService::setWindowHome(std::optional<MeetingWindowHome> home)
{
    if (_windowHome == home)
        return;
    _windowHome = std::move(home);
    Q_EMIT windowHomeChanged();
}

void MeetingLiveService::showInSmallWindow(const QString& roomId, const std::optional<QString>& threadId)
{
    setWindowHome(MeetingWindowHome{roomId, threadId});
    setSmallWindow(true);
    Q_EMIT homeRequestsChanged(++_homeRequests);
}

} // namespace tolvik
