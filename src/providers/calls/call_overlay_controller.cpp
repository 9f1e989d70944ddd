#include "providers/calls/call_overlay_controller.h"

#include "models/calls/call_session.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& callOverlayLog() { return logCategory("calls.overlay"); }

QString overlayJoinText(const Json& answer, const char* key)
{
    if (!answer.is_object())
        return {};
    const auto it = answer.find(key);
    if (it == answer.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

CallOverlayController::CallOverlayController(CallOverlayPorts ports, QObject* parent)
    : QObject(parent), _ports(std::move(ports))
{
    CallSurfaces::install(this);
}

CallOverlayController::~CallOverlayController()
{
    if (CallSurfaces::installed() == this)
        CallSurfaces::install(nullptr);
}

void CallOverlayController::notify()
{
    Q_EMIT changed();
    notifyOverlayChanged(_state);
}

void CallOverlayController::show(CallStart call)
{
    _call = std::move(call);
    _state = State::fullScreen;
    notify();
}

void CallOverlayController::update(CallPillUpdate change)
{
    if (change.chatName)
        _pill.chatName = std::move(change.chatName);
    if (change.video && _call)
        _call->video = *change.video;
    if (change.callDuration)
        _pill.callDuration = std::move(*change.callDuration);
    if (change.participantCount)
        _pill.participantCount = change.participantCount;
    if (change.muted)
        _pill.muted = *change.muted;
    if (change.localVideoOff)
        _pill.localVideoOff = *change.localVideoOff;
    if (change.localScreenSharing)
        _pill.localScreenSharing = *change.localScreenSharing;
    if (change.reconnecting)
        _pill.reconnecting = *change.reconnecting;
    if (change.mediaEngine)
        _pill.mediaEngine = std::move(*change.mediaEngine);
    if (change.remoteParticipants)
        _pill.remoteParticipants = std::move(*change.remoteParticipants);
    if (change.onTap)
        _pill.onTap = std::move(change.onTap);
    if (change.onToggleMute)
        _pill.onToggleMute = std::move(change.onToggleMute);
    if (change.onEndCall)
        _pill.onEndCall = std::move(change.onEndCall);
    notify();
}

void CallOverlayController::openCallSurface(CallStart call)
{
    if (_state == State::minimized && _call && !call.sessionId.isEmpty() && _call->sessionId == call.sessionId) {
        restore();
        return;
    }
    show(std::move(call));
}

QCoro::Task<void> CallOverlayController::toggleVideoFromBubble()
{
    if (!_call || _call->sessionId.isEmpty() || !_ports.toggleVideo)
        co_return;
    const QString sessionId = _call->sessionId;
    QPointer<CallOverlayController> self(this);
    auto toggling = _ports.toggleVideo(sessionId);
    const std::optional<bool> videoOff = co_await std::move(toggling);
    // The answer belongs to the call it was asked for.
    if (!self || !videoOff || !_call || _call->sessionId != sessionId)
        co_return;
    _pill.localVideoOff = *videoOff;
    notify();
}

void CallOverlayController::minimize()
{
    if (_state == State::none)
        return;
    _state = State::minimized;
    notify();
}

void CallOverlayController::restore()
{
    if (_state != State::minimized)
        return;
    _state = State::fullScreen;
    notify();
}

void CallOverlayController::endCall()
{
    if (_ports.resetCallScreenFlag)
        _ports.resetCallScreenFlag();
    _state = State::none;
    _call.reset();
    _pill = CallPillInfo{};
    notify();
}

bool CallOverlayController::hostsCall(const QString& sessionId) const
{
    if (_state == State::none || !_call)
        return false;
    return _call->sessionId.isEmpty() || _call->sessionId == sessionId;
}

std::optional<QString> CallOverlayController::minimizedSessionId() const
{
    if (_state != State::minimized || !_call)
        return std::nullopt;
    return _call->sessionId;
}

bool CallOverlayController::holdsMinimized(const QStringList& sessionIds) const
{
    const std::optional<QString> held = minimizedSessionId();
    return held && !held->isEmpty() && sessionIds.contains(*held);
}

bool CallOverlayController::hasActiveSessions() const
{
    return _ports.hasActiveSessions && _ports.hasActiveSessions();
}

QCoro::Task<void> CallOverlayController::startCall(CallStart call)
{
    show(std::move(call));
    co_return;
}

QCoro::Task<LiveCallJoin> CallOverlayController::joinLive(
    QString sessionId, std::function<QCoro::Task<std::optional<ChatRoom>>()> room,
    std::function<QCoro::Task<QList<ChatParticipant>>(ChatRoom)> participants)
{
    QPointer<CallOverlayController> self(this);
    if (!_ports.joinCall)
        co_return LiveCallJoin::failed;
    auto joining = _ports.joinCall(sessionId);
    const std::optional<Json> answer = co_await std::move(joining);
    if (!self || !answer)
        co_return LiveCallJoin::failed;
    if (overlayJoinText(*answer, "error") == QLatin1String("not_found"))
        co_return LiveCallJoin::notFound;
    std::optional<ChatRoom> chatRoom;
    if (room) {
        auto reading = room();
        chatRoom = co_await std::move(reading);
    }
    if (!self || !chatRoom)
        co_return LiveCallJoin::failed;
    QList<ChatParticipant> people;
    if (participants) {
        auto listing = participants(*chatRoom);
        people = co_await std::move(listing);
    }
    if (!self)
        co_return LiveCallJoin::failed;
    CallStart start;
    start.video = overlayJoinText(*answer, "call_type") == QLatin1String("video");
    start.room = std::move(*chatRoom);
    start.participants = std::move(people);
    start.sessionId = sessionId;
    if (answer->is_object() && answer->contains("media")) {
        const Json& media = (*answer)["media"];
        if (CallMediaCredentials::tryParse(media))
            start.mediaCredentials = media;
    }
    show(std::move(start));
    co_return LiveCallJoin::opened;
}

QCoro::Task<bool> CallOverlayController::joinLiveCall(QString sessionId,
                                                      std::function<ChatRoom(const QString& chatRoomId)> roomFor)
{
    // The room is resolved from the answer's chat room id, so the answer is read here first.
    QPointer<CallOverlayController> self(this);
    if (!_ports.joinCall)
        co_return false;
    auto joining = _ports.joinCall(sessionId);
    const std::optional<Json> answer = co_await std::move(joining);
    if (!self || !answer)
        co_return false;
    if (overlayJoinText(*answer, "error") == QLatin1String("not_found"))
        co_return false;
    CallStart start;
    start.video = overlayJoinText(*answer, "call_type") == QLatin1String("video");
    start.room = roomFor ? roomFor(overlayJoinText(*answer, "chat_room_id")) : ChatRoom{};
    start.sessionId = sessionId;
    if (answer->is_object() && answer->contains("media")) {
        const Json& media = (*answer)["media"];
        if (CallMediaCredentials::tryParse(media))
            start.mediaCredentials = media;
    }
    show(std::move(start));
    co_return true;
}

QCoro::Task<std::optional<ChatRoom>> CallOverlayController::callRoomById(
    QList<ChatRoom> rooms, QString roomId, std::function<QCoro::Task<std::optional<Json>>(QString)> read)
{
    if (roomId.isEmpty())
        co_return std::nullopt;
    for (const ChatRoom& room : rooms) {
        if (room.id == roomId)
            co_return room;
    }
    if (!read)
        co_return std::nullopt;
    try {
        auto reading = read(roomId);
        const std::optional<Json> map = co_await std::move(reading);
        if (!map || !map->is_object())
            co_return std::nullopt;
        co_return ChatRoom::fromMap(*map);
    } catch (...) {
        logCaughtFailure(callOverlayLog(), "reading the call's room");
    }
    co_return std::nullopt;
}

CallOverlayController* installedCallOverlay()
{
    return dynamic_cast<CallOverlayController*>(CallSurfaces::installed());
}

} // namespace tolvik
