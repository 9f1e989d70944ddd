#include "providers/calls/call_page/call_page_engine.h"

#include "providers/calls/call_page/call_page_parts.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_audio_mix.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "utils/async/spawn.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace tolvik {

namespace {

bool isWeak(CallNetworkQuality quality)
{
    return quality == CallNetworkQuality::poor || quality == CallNetworkQuality::lost;
}

// Higher is worse; unknown tells nothing about the link.
int badness(CallNetworkQuality quality)
{
    switch (quality) {
    case CallNetworkQuality::excellent:
        return 1;
    case CallNetworkQuality::good:
        return 2;
    case CallNetworkQuality::poor:
        return 3;
    case CallNetworkQuality::lost:
        return 4;
    case CallNetworkQuality::unknown:
        return 0;
    }
    return 0;
}

CallMediaPeerView viewOf(const CallMediaPeer& peer)
{
    return CallMediaPeerView{peer.identity, peer.name,
                             CallPeerMedia{peer.mic, peer.camera, peer.screen, peer.quality == CallNetworkQuality::lost}};
}

class EnginePeers final : public CallMediaPeers
{
public:
    explicit EnginePeers(std::shared_ptr<CallMediaEngine> engine) : _engine(std::move(engine)) {}

    QList<CallMediaPeerView> peers() const override
    {
        QList<CallMediaPeerView> views;
        const auto peers = _engine->peers();
        for (const CallMediaPeer& peer : peers)
            views.append(viewOf(peer));
        return views;
    }

    std::function<void()> followPeers(std::function<void(const CallPeerEvent&)> sink) override
    {
        const auto connection = QObject::connect(
            _engine.get(), &CallMediaEngine::mediaEvent, _engine.get(), [sink](const CallMediaEvent& event) {
                if (const auto* joined = std::get_if<CallPeerJoined>(&event))
                    sink(CallPeerEvent{CallPeerEvent::Kind::joined, viewOf(joined->peer)});
                else if (const auto* changed = std::get_if<CallPeerChanged>(&event))
                    sink(CallPeerEvent{CallPeerEvent::Kind::changed, viewOf(changed->peer)});
                else if (const auto* left = std::get_if<CallPeerLeft>(&event))
                    sink(CallPeerEvent{CallPeerEvent::Kind::left, CallMediaPeerView{left->identity, {}, {}}});
            });
        return [connection] { QObject::disconnect(connection); };
    }

    bool isDisconnected() const override
    {
        return _engine->hasLeft() || _engine->connection() == CallMediaConnection::disconnected;
    }

    QCoro::Task<bool> setCameraOn(bool on) override
    {
        const std::shared_ptr<CallMediaEngine> engine = _engine; // the registry may drop this meanwhile
        co_return co_await engine->setCameraOn(on);
    }

    const std::shared_ptr<CallMediaEngine>& engine() const { return _engine; }

private:
    std::shared_ptr<CallMediaEngine> _engine;
};

// The audio mix of a call, kept by the registry so that a hold silences it without a page.
class HeldAudio final : public CallHeldAudio
{
public:
    explicit HeldAudio(std::shared_ptr<CallAudioController> controller) : _controller(std::move(controller)) {}

    void setHeld(bool held) override { _controller->setHeld(held); }

    QCoro::Task<void> applyMix(CallMediaPeers& engine, QList<std::pair<QString, std::optional<QString>>> peers) override
    {
        const auto* held = dynamic_cast<const EnginePeers*>(&engine);
        if (!held)
            co_return;
        // Copies: the registry may drop this mix or the engine while the volumes are set.
        const std::shared_ptr<CallMediaEngine> media = held->engine();
        const std::shared_ptr<CallAudioController> controller = _controller;
        QList<CallAudioPeer> list;
        for (const auto& [identity, userId] : peers)
            list.append(CallAudioPeer{identity, userId});
        const std::unique_ptr<CallAudioSink> sink = CallAudioSink::engine(*media);
        co_await controller->apply(*sink, std::move(list));
    }

    const std::shared_ptr<CallAudioController>& controller() const { return _controller; }

private:
    std::shared_ptr<CallAudioController> _controller;
};

} // namespace

std::shared_ptr<CallHeldAudio> callHeldAudio(std::shared_ptr<CallAudioController> controller)
{
    if (!controller)
        return nullptr;
    return std::make_shared<HeldAudio>(std::move(controller));
}

std::shared_ptr<CallAudioController> registryAudio(const CallSessionRegistry& registry, const QString& sessionId)
{
    const auto* held = dynamic_cast<const HeldAudio*>(registry.audioController(sessionId).get());
    return held ? held->controller() : nullptr;
}

CallPageAudio::CallPageAudio(CallPageState& page, CallSessionRegistry& registry, CallDevicePreferences& preferences,
                             std::optional<QString> userId)
    : _page(page), _registry(registry), _preferences(preferences), _userId(std::move(userId))
{
}

CallPageAudio::~CallPageAudio()
{
    _alive.invalidate();
}

void CallPageAudio::apply()
{
    if (_running) {
        _again = true;
        return;
    }
    _running = true;
    spawn(run(), "call page audio mix");
}

QCoro::Task<void> CallPageAudio::load()
{
    const AliveGuard alive = _alive.guard();
    if (_controller || _loading || !_page.isMounted())
        co_return;
    _controller = registryAudio(_registry, _page.record().sessionId);
    if (!_controller) {
        _loading = true;
        std::unique_ptr<CallAudioController> loaded = co_await CallAudioController::load(_preferences, _userId);
        if (!alive.isAlive())
            co_return;
        _loading = false;
        if (!_page.isMounted() || _controller)
            co_return;
        const QString sessionId = _page.record().sessionId;
        // Another page of the call may have registered its mix meanwhile: one mix per call.
        _controller = registryAudio(_registry, sessionId);
        if (!_controller) {
            _controller = std::shared_ptr<CallAudioController>(std::move(loaded));
            if (!sessionId.isEmpty())
                _registry.setAudioController(sessionId, callHeldAudio(_controller));
        }
    }
    // The people's menus offer their volumes once the mix is here.
    mixChanged();
}

std::optional<CallAudioPeer> CallPageAudio::remotePeer(const QString& identity) const
{
    for (const RemoteParticipantState& tile : _page.record().remotes) {
        if (tile.identity == identity)
            return CallAudioPeer{tile.identity, tile.userId};
    }
    return std::nullopt;
}

std::optional<PeerAudio> CallPageAudio::peerAudio(const QString& identity) const
{
    const std::optional<CallAudioPeer> peer = remotePeer(identity);
    if (!_controller || !peer)
        return std::nullopt;
    return peerAudioFor(_controller->mix(), *peer);
}

void CallPageAudio::mixChanged()
{
    apply();
    _page.update([](CallPageRecord&) {});
}

void CallPageAudio::setPeerVolume(const QString& identity, int volume, bool save)
{
    const std::optional<CallAudioPeer> peer = remotePeer(identity);
    if (!_controller || !peer)
        return;
    // The mix changes before the store is asked, so the engine hears every step of a drag.
    spawn(_controller->setPeerVolume(*peer, volume, save), "call page person volume");
    mixChanged();
}

void CallPageAudio::setPeerMutedForMe(const QString& identity, bool muted)
{
    const std::optional<CallAudioPeer> peer = remotePeer(identity);
    if (!_controller || !peer)
        return;
    _controller->setPeerMutedForMe(*peer, muted);
    mixChanged();
}

bool CallPageAudio::deafened() const
{
    return _controller && _controller->deafened();
}

void CallPageAudio::toggleDeafen()
{
    if (!_controller)
        return;
    _controller->toggleDeafen();
    mixChanged();
}

int CallPageAudio::inputVolume() const
{
    return _controller ? _controller->mix().inputVolume : 100;
}

int CallPageAudio::outputVolume() const
{
    return _controller ? _controller->mix().outputVolume : 100;
}

void CallPageAudio::setInputVolume(int volume, bool save)
{
    if (!_controller)
        return;
    _volumeDragging = !save;
    spawn(_controller->setInputVolume(volume, save), "call page microphone volume");
    mixChanged();
}

void CallPageAudio::setOutputVolume(int volume, bool save)
{
    if (!_controller)
        return;
    _volumeDragging = !save;
    spawn(_controller->setOutputVolume(volume, save), "call page speaker volume");
    mixChanged();
}

QCoro::Task<void> CallPageAudio::run()
{
    const AliveGuard alive = _alive.guard();
    do {
        _again = false;
        const QString sessionId = _page.record().sessionId;
        if (!_page.isMounted() || sessionId.isEmpty() || !_page.engineBinding().engine())
            break;
        if (!_controller)
            _controller = registryAudio(_registry, sessionId);
        if (!_controller) {
            std::unique_ptr<CallAudioController> loaded = co_await CallAudioController::load(_preferences, _userId);
            if (!alive.isAlive())
                co_return;
            if (!_page.isMounted())
                break;
            // Another page of the call may have registered its mix meanwhile: one mix per call.
            _controller = registryAudio(_registry, sessionId);
            if (!_controller) {
                _controller = std::shared_ptr<CallAudioController>(std::move(loaded));
                _registry.setAudioController(sessionId, callHeldAudio(_controller));
            }
        }
        const std::shared_ptr<CallMediaEngine> engine = _page.engineBinding().engine();
        if (!_page.isMounted() || !engine)
            break;
        QList<CallAudioPeer> peers;
        for (const RemoteParticipantState& tile : _page.record().remotes)
            peers.append(CallAudioPeer{tile.identity, tile.userId});
        const std::shared_ptr<CallAudioController> controller = _controller;
        const std::unique_ptr<CallAudioSink> sink = CallAudioSink::engine(*engine);
        co_await controller->sync(peers);
        if (!alive.isAlive())
            co_return;
        co_await controller->apply(*sink, std::move(peers));
        if (!alive.isAlive())
            co_return;
    } while (_again);
    _running = false;
}

std::shared_ptr<CallMediaPeers> callEnginePeers(std::shared_ptr<CallMediaEngine> engine)
{
    if (!engine)
        return nullptr;
    return std::make_shared<EnginePeers>(std::move(engine));
}

std::shared_ptr<CallMediaEngine> registryEngine(const CallSessionRegistry& registry, const QString& sessionId)
{
    const auto* held = dynamic_cast<const EnginePeers*>(registry.engine(sessionId).get());
    return held ? held->engine() : nullptr;
}

std::shared_ptr<CallMediaEngine> CallPageEngine::restoredEngine()
{
    CallSessionRegistry& registry = _steps.deps().registry;
    const QString id = _page.record().sessionId;
    const std::shared_ptr<CallMediaPeers> held = registry.engine(id);
    if (!held)
        return nullptr;
    if (held->isDisconnected()) {
        // A stranded engine: leave it for good before a fresh join takes its place.
        if (const auto stranded = registryEngine(registry, id)) {
            auto leaving = [](std::shared_ptr<CallMediaEngine> engine) -> QCoro::Task<void> {
                co_await engine->leave();
            };
            spawn(leaving(stranded), "call page leaves a stranded engine");
        }
        registry.setEngine(id, nullptr);
        return nullptr;
    }
    if (!registry.sessions().contains(id))
        return nullptr;
    return registryEngine(registry, id);
}

CallPageEngine::~CallPageEngine()
{
    stop();
}

void CallPageEngine::attach(std::shared_ptr<CallMediaEngine> engine)
{
    if (!engine || engine == _engine)
        return;
    stop();
    _engine = std::move(engine);
    CallMediaEngine* raw = _engine.get();
    _events = QObject::connect(raw, &CallMediaEngine::mediaEvent, &_page,
                               [this](const CallMediaEvent& event) { onMediaEvent(event); });
    const auto peers = raw->peers();
    for (const CallMediaPeer& peer : peers)
        onPeer(peer);
}

void CallPageEngine::stop()
{
    QObject::disconnect(_events);
    _weakTimer.cancel();
    _weakSpell = false;
    _engine.reset();
}

void CallPageEngine::onMediaEvent(const CallMediaEvent& event)
{
    if (!_page.isMounted())
        return;
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, CallConnectionChanged>)
                onConnection(e.connection);
            else if constexpr (std::is_same_v<E, CallPeerJoined> || std::is_same_v<E, CallPeerChanged>)
                onPeer(e.peer);
            else if constexpr (std::is_same_v<E, CallPeerLeft>)
                onPeerLeft(e.identity);
            else if constexpr (std::is_same_v<E, CallSpeakersChanged>) {
                const QSet<QString> speaking(e.identities.begin(), e.identities.end());
                _page.update([&speaking](CallPageRecord& r) { r.speakingIds = speaking; });
            } else if constexpr (std::is_same_v<E, CallLocalQualityChanged>)
                onLocalQuality(e.quality);
            else if constexpr (std::is_same_v<E, CallMediaEnded>)
                onMediaEnded(e.reason);
            else if constexpr (std::is_same_v<E, CallRecordingChanged>) {
                if (e.recording)
                    _page.update([](CallPageRecord& r) { r.recorded = true; });
            } else if constexpr (std::is_same_v<E, CallScreenShareDroppedOnRejoin>)
                _page.showCallToast(QStringLiteral("Screen share stopped."), QStringLiteral("Share again"));
        },
        event);
}

void CallPageEngine::onPeer(const CallMediaPeer& peer)
{
    if (peer.identity.isEmpty())
        return;
    CallPageParticipants& participants = _page.parts().participants();
    // A new tile is named first (from the room, the rows, the guests or the token); a known one
    // takes the new media.
    participants.applyPeerMedia(peer);
    participants.cancelAllRemotesLeftDismiss();
    // The first remote ends the ring and starts the call's clock.
    _page.beginCall();
}

void CallPageEngine::onPeerLeft(const QString& identity)
{
    _page.update([&identity](CallPageRecord& r) { r.speakingIds.remove(identity); });
    CallPageParticipants& participants = _page.parts().participants();
    participants.removeParticipant(identity);
    participants.scheduleAllRemotesLeftDismiss();
}

void CallPageEngine::onConnection(CallMediaConnection connection)
{
    _page.update([connection](CallPageRecord& r) {
        if (!r.joined)
            return;
        if (connection == CallMediaConnection::connected) {
            r.reconnecting = false;
            r.mediaDisconnected = false;
            r.callStatus = QStringLiteral("Connected");
        } else if (connection == CallMediaConnection::reconnecting) {
            if (!r.reconnecting)
                ++r.connectionDrops;
            r.reconnecting = true;
            r.mediaDisconnected = false;
            r.callStatus = QStringLiteral("Reconnecting...");
        } else if (connection == CallMediaConnection::disconnected) {
            r.mediaDisconnected = true;
        }
    });
}

void CallPageEngine::onLocalQuality(CallNetworkQuality quality)
{
    _page.update([quality](CallPageRecord& r) {
        r.localQuality = quality;
        if (badness(quality) > badness(r.worstQuality.value_or(CallNetworkQuality::unknown)))
            r.worstQuality = quality;
    });
    if (!isWeak(quality)) {
        _weakTimer.cancel();
        _weakSpell = false;
        return;
    }
    if (_weakSpell)
        return;
    _weakSpell = true;
    _weakTimer = _steps.deps().scheduler.singleShot(kWeakConnectionMs, [this] {
        if (_page.isMounted() && isWeak(_page.record().localQuality.value_or(CallNetworkQuality::unknown)))
            _page.showCallToast(QStringLiteral("Your connection is weak. Audio may cut out."));
    });
}

void CallPageEngine::onMediaEnded(CallMediaEndReason reason)
{
    if (reason == CallMediaEndReason::connectionLost) {
        const QString message = QStringLiteral("The call lost its connection. Please join again.");
        _page.update([&message](CallPageRecord& r) {
            r.joined = false;
            r.connecting = false;
            r.joinRequested = false;
            r.reconnecting = false;
            r.mediaDisconnected = false;
            r.callStatus = message;
        });
        Q_EMIT _page.dialogRequested(QStringLiteral("Connection Issue"), message);
        return;
    }
    // Joined elsewhere, removed or the room ended: this device's part of the call is over; joined
    // elsewhere, the other device carries the call on and nothing is sent from here.
    if (reason == CallMediaEndReason::joinedElsewhere)
        _page.update([](CallPageRecord& r) { r.kickedElsewhere = true; });
    // An outcome on show is left by its own close.
    if (_page.record().ended || _page.record().outcome)
        return;
    _steps.stopDurationTicker();
    spawn(_page.parts().teardown().leaveChannel(CallEndCause::remoteEnded, CallEndSurface::remoteSignal),
          "call page media end");
}

} // namespace tolvik
