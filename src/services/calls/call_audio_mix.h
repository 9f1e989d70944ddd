#pragma once

#include "core/calls/call_tile_inputs.h"
#include "services/calls/call_device_prefs.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace tolvik {

class CallMediaEngine;

// A remote participant of the mix: the media identity and, once resolved, the user behind it.
struct CallAudioPeer
{
    QString identity;
    std::optional<QString> userId;
};

// "user:<uid>" once the user is known, else "id:<identity>".
QString peerAudioKey(const QString& identity, const std::optional<QString>& userId);

// The user's call audio settings; the empty mix is 100, 100, no peers.
struct CallAudioMix
{
    int inputVolume = 100;
    int outputVolume = 100;
    QMap<QString, PeerAudio> peers; // peer key -> settings

    bool operator==(const CallAudioMix&) const = default;
    QString toString() const;

    // Volumes and the saved per-user volumes of the device preferences.
    static CallAudioMix fromPrefs(const CallDevicePrefs& prefs);
};

std::size_t qHash(const CallAudioMix& mix, std::size_t seed = 0) noexcept;

// The peer's settings: under its key, else under its identity, else the defaults.
PeerAudio peerAudioFor(const CallAudioMix& mix, const CallAudioPeer& peer);
CallAudioMix withPeerAudio(const CallAudioMix& mix, const CallAudioPeer& peer, std::optional<int> volume,
                           std::optional<bool> mutedForMe);
// Moves settings kept under an identity to the user now known behind it; the
// map holds the volumes to save per user id.
std::pair<CallAudioMix, QMap<QString, int>> adoptResolvedPeers(const CallAudioMix& mix,
                                                               const QList<CallAudioPeer>& peers);

// Where a mix is applied; the engine in a call, a recorder in tests.
class CallAudioSink
{
public:
    virtual ~CallAudioSink() = default;
    [[nodiscard]] virtual QCoro::Task<void> setPeerVolume(QString identity, int volume) = 0;
    [[nodiscard]] virtual QCoro::Task<void> setMicVolume(int volume) = 0;

    // A sink over a media engine, which must outlive it.
    static std::unique_ptr<CallAudioSink> engine(CallMediaEngine& engine);
};

// Remembers what was sent, so only changes reach the sink.
class CallAudioApplier
{
public:
    [[nodiscard]] QCoro::Task<void> apply(CallAudioSink& sink, bool silenceEveryone, CallAudioMix mix,
                                          QList<CallAudioPeer> peers);
    void forget(const QString& identity) { _applied->peers.remove(identity); }
    void reset()
    {
        _applied->microphone = 100;
        _applied->peers.clear();
    }
    std::optional<int> lastMicrophoneVolume() const { return _applied->microphone; }
    std::optional<int> appliedVolume(const QString& identity) const
    {
        const auto it = _applied->peers.constFind(identity);
        return it == _applied->peers.constEnd() ? std::nullopt : std::optional<int>(*it);
    }

private:
    struct Applied
    {
        std::optional<int> microphone = 100; // a fresh engine starts at 100
        QHash<QString, int> peers;
    };
    // Shared with the sends still running, so a late failure finds the record.
    std::shared_ptr<Applied> _applied = std::make_shared<Applied>();
};

// One call session's audio mix: what the call page shows and changes; volumes
// saved with the save flag go to the user's device preferences, deafen,
// mute-for-me and hold live only for the call.
class CallAudioController
{
public:
    CallAudioController(CallDevicePreferences& preferences, std::optional<QString> userId, CallAudioMix mix);

    [[nodiscard]] static QCoro::Task<std::unique_ptr<CallAudioController>> load(CallDevicePreferences& preferences,
                                                                                std::optional<QString> userId);

    const CallAudioMix& mix() const { return _mix; }
    bool deafened() const { return _deafened; }
    bool held() const { return _held; }
    void setHeld(bool held) { _held = held; }

    [[nodiscard]] QCoro::Task<void> apply(CallAudioSink& sink, QList<CallAudioPeer> peers);
    [[nodiscard]] QCoro::Task<void> sync(QList<CallAudioPeer> peers);
    [[nodiscard]] QCoro::Task<void> setInputVolume(double volume, bool save);
    [[nodiscard]] QCoro::Task<void> setOutputVolume(double volume, bool save);
    [[nodiscard]] QCoro::Task<void> setPeerVolume(CallAudioPeer peer, double volume, bool save);
    void setPeerMutedForMe(const CallAudioPeer& peer, bool muted);
    void toggleDeafen() { _deafened = !_deafened; }
    void forget(const QString& identity) { _applier.forget(identity); }
    void resetApplied() { _applier.reset(); }
    const CallAudioApplier& applier() const { return _applier; }

private:
    CallDevicePreferences& _preferences;
    std::optional<QString> _userId;
    CallAudioApplier _applier;
    CallAudioMix _mix;
    bool _deafened = false;
    bool _held = false;
};

} // namespace tolvik
