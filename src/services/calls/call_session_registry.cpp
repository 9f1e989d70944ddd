#include "services/calls/call_session_registry.h"

#include "models/calls/call_session.h"
#include "utils/time/clock.h"

namespace tolvik {

namespace {

template<typename V>
std::optional<V> valueIn(const QHash<QString, V>& map, const QString& key)
{
    const auto found = map.constFind(key);
    if (found == map.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace

ActiveCallSessions::ActiveCallSessions(std::function<void(bool)> emptinessChanged) : _changed(std::move(emptinessChanged)) {}

void ActiveCallSessions::add(const QString& sessionId)
{
    if (_ids.contains(sessionId))
        return;
    const bool wasEmpty = _ids.isEmpty();
    _ids.append(sessionId);
    if (wasEmpty)
        tell(true);
}

void ActiveCallSessions::remove(const QString& sessionId)
{
    if (!_ids.removeOne(sessionId))
        return;
    if (_ids.isEmpty())
        tell(false);
}

std::function<void()> ActiveCallSessions::addEmptinessListener(std::function<void(bool)> listener)
{
    const quint64 id = _nextListener++;
    (*_listeners)[id] = std::move(listener);
    std::weak_ptr<std::map<quint64, std::function<void(bool)>>> weak = _listeners;
    return [weak, id] {
        if (auto listeners = weak.lock())
            listeners->erase(id);
    };
}

void ActiveCallSessions::tell(bool active)
{
    if (_changed)
        _changed(active);
    // A listener may remove itself or others while being told.
    const std::map<quint64, std::function<void(bool)>> listeners = *_listeners;
    for (const auto& [id, listener] : listeners) {
        if (_listeners->contains(id))
            listener(active);
    }
}

QCoro::Task<bool> CallMediaPeers::setCameraOn(bool)
{
    co_return false;
}

CallSessionRegistry::CallSessionRegistry(Clock& clock, std::function<void(bool)> callActiveChanged)
    : _clock(clock), _sessions(std::move(callActiveChanged))
{
}

CallSessionRegistry::~CallSessionRegistry()
{
    _alive.invalidate();
    for (const std::function<void()>& stop : std::as_const(_followers))
        stop();
    for (const std::shared_ptr<TimerHandle>& ticker : std::as_const(_pillTickers))
        ticker->cancel();
}

QCoro::Task<std::optional<bool>> CallSessionRegistry::toggleVideoFromBubble(QString sessionId)
{
    const std::shared_ptr<CallMediaPeers> media = engine(sessionId);
    if (!media)
        co_return std::nullopt;
    const AliveGuard alive = _alive.guard();
    const std::optional<bool> off = videoState(sessionId);
    bool nowOff = true;
    if (!off || *off) {
        const bool confirmed = co_await media->setCameraOn(true);
        nowOff = !confirmed;
    } else {
        co_await media->setCameraOn(false);
        nowOff = true;
    }
    if (!alive.isAlive())
        co_return nowOff;
    setVideoState(sessionId, nowOff);
    co_return nowOff;
}

void CallSessionRegistry::startPillTicker(const QString& sessionId, Scheduler& scheduler, std::function<void()> tick)
{
    if (const std::shared_ptr<TimerHandle> earlier = _pillTickers.take(sessionId))
        earlier->cancel();
    auto handle = std::make_shared<TimerHandle>();
    std::weak_ptr<TimerHandle> self = handle;
    *handle = scheduler.periodic(1000, [this, sessionId, self, tick = std::move(tick)] {
        if (!_sessions.contains(sessionId)) {
            const std::shared_ptr<TimerHandle> mine = self.lock();
            if (mine && _pillTickers.value(sessionId) == mine)
                _pillTickers.remove(sessionId);
            if (mine)
                mine->cancel();
            return;
        }
        if (tick)
            tick();
    });
    _pillTickers.insert(sessionId, std::move(handle));
}

void CallSessionRegistry::setEngine(const QString& sessionId, std::shared_ptr<CallMediaPeers> engine)
{
    if (engine)
        _engines.insert(sessionId, std::move(engine));
    else
        _engines.remove(sessionId);
}

std::shared_ptr<CallMediaPeers> CallSessionRegistry::engine(const QString& sessionId) const
{
    return _engines.value(sessionId);
}

void CallSessionRegistry::setAudioController(const QString& sessionId, std::shared_ptr<CallHeldAudio> controller)
{
    if (sessionId.isEmpty())
        return;
    if (controller)
        _audio.insert(sessionId, std::move(controller));
    else
        _audio.remove(sessionId);
}

std::shared_ptr<CallHeldAudio> CallSessionRegistry::audioController(const QString& sessionId) const
{
    return _audio.value(sessionId);
}

std::optional<bool> CallSessionRegistry::videoState(const QString& sessionId) const
{
    return valueIn(_videoOff, sessionId);
}

void CallSessionRegistry::setStartTime(const QString& sessionId, std::optional<Instant> at)
{
    if (at)
        _startTimes.insert(sessionId, *at);
    else
        _startTimes.remove(sessionId);
}

std::optional<Instant> CallSessionRegistry::startTime(const QString& sessionId) const
{
    return valueIn(_startTimes, sessionId);
}

QString CallSessionRegistry::getCallDuration(const QString& sessionId) const
{
    const std::optional<Instant> started = startTime(sessionId);
    if (!started)
        return QStringLiteral("00:00");
    const qint64 seconds = std::max<qint64>(0, _clock.now().millisSince(*started) / 1000);
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesSeconds : minutesSeconds;
}

void CallSessionRegistry::setLocalUser(const QString& sessionId, std::optional<QString> name,
                                       std::optional<QString> avatarUrl)
{
    if (name)
        _localNames.insert(sessionId, *name);
    else
        _localNames.remove(sessionId);
    if (avatarUrl)
        _localAvatars.insert(sessionId, *avatarUrl);
    else
        _localAvatars.remove(sessionId);
}

std::optional<QString> CallSessionRegistry::localUserName(const QString& sessionId) const
{
    return valueIn(_localNames, sessionId);
}

std::optional<QString> CallSessionRegistry::localUserAvatarUrl(const QString& sessionId) const
{
    return valueIn(_localAvatars, sessionId);
}

std::optional<QString> CallSessionRegistry::room(const QString& sessionId) const
{
    return valueIn(_rooms, sessionId);
}

RemoteParticipantState CallSessionRegistry::mirrorPeer(const std::optional<RemoteParticipantState>& previous,
                                                       const CallMediaPeerView& peer)
{
    if (previous)
        return previous->withMedia(peer.media);
    return RemoteParticipantState::fromPeer(peer.identity, peer.media, peer.name.value_or(QStringLiteral("Participant")),
                                            userIdOfIdentity(peer.identity));
}

namespace {

std::optional<RemoteParticipantState> tileOf(const CallTiles& tiles, const QString& identity, qsizetype* at)
{
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (tiles[i].identity == identity) {
            *at = i;
            return tiles[i];
        }
    }
    *at = -1;
    return std::nullopt;
}

void storeTile(CallTiles& tiles, const CallMediaPeerView& peer)
{
    qsizetype at = -1;
    const std::optional<RemoteParticipantState> previous = tileOf(tiles, peer.identity, &at);
    RemoteParticipantState next = CallSessionRegistry::mirrorPeer(previous, peer);
    if (at >= 0)
        tiles[at] = std::move(next);
    else
        tiles.append(std::move(next));
}

} // namespace

void CallSessionRegistry::followMedia(const QString& sessionId, std::shared_ptr<CallMediaPeers> engine)
{
    if (const std::function<void()> previous = _followers.take(sessionId))
        previous();
    if (!engine)
        return;
    CallTiles& tiles = _remotes[sessionId];
    for (const CallMediaPeerView& peer : engine->peers())
        storeTile(tiles, peer);
    const AliveGuard alive = _alive.guard();
    _followers.insert(sessionId, engine->followPeers([this, alive, sessionId](const CallPeerEvent& event) {
        if (!alive.isAlive())
            return;
        // The session's map as it is now; another operation may have removed it meanwhile.
        CallTiles& current = _remotes[sessionId];
        switch (event.kind) {
        case CallPeerEvent::Kind::left: {
            qsizetype at = -1;
            tileOf(current, event.peer.identity, &at);
            if (at >= 0)
                current.removeAt(at);
            break;
        }
        case CallPeerEvent::Kind::joined:
        case CallPeerEvent::Kind::changed:
            storeTile(current, event.peer);
            break;
        case CallPeerEvent::Kind::other:
            return;
        }
        if (_remotesChanged)
            _remotesChanged(sessionId);
    }));
}

QCoro::Task<void> CallSessionRegistry::setAudioHeld(QString sessionId, bool held)
{
    const std::shared_ptr<CallHeldAudio> controller = audioController(sessionId);
    if (!controller)
        co_return;
    controller->setHeld(held);
    const std::shared_ptr<CallMediaPeers> media = engine(sessionId);
    if (!media)
        co_return;
    QList<std::pair<QString, std::optional<QString>>> peers;
    for (const RemoteParticipantState& tile : getRemoteParticipants(sessionId))
        peers.append({tile.identity, tile.userId});
    co_await controller->applyMix(*media, std::move(peers));
}

void CallSessionRegistry::clearSession(const QString& sessionId)
{
    if (const std::function<void()> follower = _followers.take(sessionId))
        follower();
    _sessions.remove(sessionId);
    _engines.remove(sessionId);
    _audio.remove(sessionId);
    _mute.remove(sessionId);
    _videoOff.remove(sessionId);
    _sharing.remove(sessionId);
    _startTimes.remove(sessionId);
    _remotes.remove(sessionId);
    _localNames.remove(sessionId);
    _localAvatars.remove(sessionId);
    _rooms.remove(sessionId);
    _participantCounts.remove(sessionId);
    if (const std::shared_ptr<TimerHandle> ticker = _pillTickers.take(sessionId))
        ticker->cancel();
}

void CallSessionRegistry::clearAll()
{
    for (const std::function<void()>& stop : std::as_const(_followers))
        stop();
    _followers.clear();
    for (const std::shared_ptr<TimerHandle>& ticker : std::as_const(_pillTickers))
        ticker->cancel();
    _pillTickers.clear();
    for (const QString& id : QStringList(_sessions.ids()))
        _sessions.remove(id);
    _engines.clear();
    _audio.clear();
    _mute.clear();
    _videoOff.clear();
    _sharing.clear();
    _startTimes.clear();
    _remotes.clear();
    _localNames.clear();
    _localAvatars.clear();
    _rooms.clear();
    _participantCounts.clear();
}

} // namespace tolvik
