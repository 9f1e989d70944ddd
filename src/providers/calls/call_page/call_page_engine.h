#pragma once

#include "core/calls/call_tile_inputs.h"
#include "models/calls/call_media.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class CallAudioController;
struct CallAudioPeer;
class CallDevicePreferences;
class CallHeldAudio;
class CallMediaEngine;
class CallMediaPeers;
class CallPageState;
class CallPageSteps;
class CallSessionRegistry;

// A media engine as the call session registry keeps it (the registry knows engines by their peers).
std::shared_ptr<CallMediaPeers> callEnginePeers(std::shared_ptr<CallMediaEngine> engine);
// The media engine the registry holds for `sessionId`, when a page put one there.
std::shared_ptr<CallMediaEngine> registryEngine(const CallSessionRegistry& registry, const QString& sessionId);

// A call's audio mix as the registry keeps it: a hold silences everyone through it.
std::shared_ptr<CallHeldAudio> callHeldAudio(std::shared_ptr<CallAudioController> controller);
// The audio mix the registry holds for `sessionId`, when one was registered through callHeldAudio.
std::shared_ptr<CallAudioController> registryAudio(const CallSessionRegistry& registry, const QString& sessionId);

// The page's audio mix (`applyAudioMix`): the session's controller, reused from the registry or
// loaded from this user's device preferences and registered, applied over the page's engine to
// every remote tile. Nothing without an engine or once the page is unmounted.
class CallPageAudio
{
public:
    CallPageAudio(CallPageState& page, CallSessionRegistry& registry, CallDevicePreferences& preferences,
                  std::optional<QString> userId);
    ~CallPageAudio();
    CallPageAudio(const CallPageAudio&) = delete;
    CallPageAudio& operator=(const CallPageAudio&) = delete;

    // Applies the mix now; a second ask while one is applying runs once more after it.
    void apply();
    // The page's start: the registry's controller of the call, else one loaded and published
    // under the call's id (not for an empty id); then applied. A load that lands after the page
    // went is neither kept nor published.
    [[nodiscard]] QCoro::Task<void> load();
    const std::shared_ptr<CallAudioController>& controller() const { return _controller; }

    // How a remote person in the call plays for this user; none before the mix is loaded or for
    // an identity no remote person has.
    std::optional<PeerAudio> peerAudio(const QString& identity) const;
    // A person's volume reaches the engine at once; `save` (the drag's end) also stores it for
    // the user behind them. Muted for me lives only for the call.
    void setPeerVolume(const QString& identity, int volume, bool save);
    void setPeerMutedForMe(const QString& identity, bool muted);
    // Deafen and the microphone and speaker volumes of the dock's menus; defaults before the load.
    bool deafened() const;
    void toggleDeafen();
    int inputVolume() const;
    int outputVolume() const;
    void setInputVolume(int volume, bool save);
    void setOutputVolume(int volume, bool save);
    // A dock volume slider is being dragged (its menu is not rebuilt meanwhile).
    bool volumeDragging() const { return _volumeDragging; }

private:
    [[nodiscard]] QCoro::Task<void> run();
    std::optional<CallAudioPeer> remotePeer(const QString& identity) const;
    // Applies the changed mix and tells the page's views.
    void mixChanged();

    CallPageState& _page;
    CallSessionRegistry& _registry;
    CallDevicePreferences& _preferences;
    std::optional<QString> _userId;
    std::shared_ptr<CallAudioController> _controller;
    bool _running = false;
    bool _again = false;
    bool _loading = false;
    bool _volumeDragging = false;
    AliveToken _alive;
};

// The page's binding to its media engine: the engine's events become page state (connection
// and status, remote tiles, speakers, quality, the media session's end).
class CallPageEngine
{
public:
    static constexpr qint64 kWeakConnectionMs = 6000;

    CallPageEngine(CallPageState& page, CallPageSteps& steps)
        : _page(page)
        , _steps(steps)
    {
    }
    ~CallPageEngine();
    CallPageEngine(const CallPageEngine&) = delete;
    CallPageEngine& operator=(const CallPageEngine&) = delete;

    // Follows `engine` from now on and takes over the peers it already has.
    void attach(std::shared_ptr<CallMediaEngine> engine);
    const std::shared_ptr<CallMediaEngine>& engine() const { return _engine; }
    void onMediaEvent(const CallMediaEvent& event);
    // The registry's engine of this call when the call is active here and still connected; an
    // engine left there disconnected is left and dropped so that a fresh join can follow.
    std::shared_ptr<CallMediaEngine> restoredEngine();
    // Stops following; the engine itself is left to its owner.
    void stop();

private:
    void onPeer(const CallMediaPeer& peer);
    void onPeerLeft(const QString& identity);
    void onConnection(CallMediaConnection connection);
    void onLocalQuality(CallNetworkQuality quality);
    void onMediaEnded(CallMediaEndReason reason);

    CallPageState& _page;
    CallPageSteps& _steps;
    std::shared_ptr<CallMediaEngine> _engine;
    QMetaObject::Connection _events;
    TimerHandle _weakTimer;
    // A poor or lost spell already told (or being timed); cleared when the quality recovers.
    bool _weakSpell = false;
};

} // namespace tolvik
