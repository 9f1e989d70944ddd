#include "services/calls/call_audio_mix.h"

#include "services/calls/media/call_media_engine.h"
#include "utils/logging/logging.h"

#include <qcoro/qcorotask.h>

#include <QStringList>

#include <vector>

namespace tolvik {

namespace {

const QLoggingCategory& callMixLog() { return logCategory("calls.audio"); }

class EngineAudioSink final : public CallAudioSink
{
public:
    explicit EngineAudioSink(CallMediaEngine& engine) : _engine(engine) {}
    QCoro::Task<void> setPeerVolume(QString identity, int volume) override
    {
        _engine.setPeerVolume(identity, volume);
        co_return;
    }
    QCoro::Task<void> setMicVolume(int volume) override
    {
        _engine.setMicVolume(volume);
        co_return;
    }

private:
    CallMediaEngine& _engine;
};


// One send; a failure forgets the record when it still holds the failed value.
QCoro::Task<void> sendMicVolume(CallAudioSink& sink, int volume, std::shared_ptr<std::optional<int>> record)
{
    try {
        co_await sink.setMicVolume(volume);
    } catch (...) {
        logCaughtFailure(callMixLog(), "sending the microphone volume", QtDebugMsg);
        if (*record == volume)
            record->reset();
    }
}

} // namespace

QString peerAudioKey(const QString& identity, const std::optional<QString>& userId)
{
    if (userId && !userId->isEmpty())
        return QStringLiteral("user:") + *userId;
    return QStringLiteral("id:") + identity;
}

QString CallAudioMix::toString() const
{
    QStringList entries;
    for (auto it = peers.cbegin(); it != peers.cend(); ++it)
        entries << it.key() + QStringLiteral(": ") + it.value().toString();
    return QStringLiteral("CallAudioMix(inputVolume: %1, outputVolume: %2, peers: {%3})")
        .arg(inputVolume)
        .arg(outputVolume)
        .arg(entries.join(QStringLiteral(", ")));
}

CallAudioMix CallAudioMix::fromPrefs(const CallDevicePrefs& prefs)
{
    CallAudioMix mix;
    mix.inputVolume = CallDevicePrefs::clampVolume(prefs.inputVolume);
    mix.outputVolume = CallDevicePrefs::clampVolume(prefs.outputVolume);
    for (auto it = prefs.peerVolumes.cbegin(); it != prefs.peerVolumes.cend(); ++it) {
        if (!it.key().isEmpty())
            mix.peers.insert(QStringLiteral("user:") + it.key(), PeerAudio{CallDevicePrefs::clampVolume(it.value()), false});
    }
    return mix;
}

std::size_t qHash(const CallAudioMix& mix, std::size_t seed) noexcept
{
    std::size_t peers = 0;
    for (auto it = mix.peers.cbegin(); it != mix.peers.cend(); ++it)
        peers ^= qHashMulti(0, it.key(), it.value().volume, it.value().mutedForMe);
    return qHashMulti(seed, mix.inputVolume, mix.outputVolume, peers);
}

PeerAudio peerAudioFor(const CallAudioMix& mix, const CallAudioPeer& peer)
{
    if (auto it = mix.peers.constFind(peerAudioKey(peer.identity, peer.userId)); it != mix.peers.constEnd())
        return *it;
    if (auto it = mix.peers.constFind(QStringLiteral("id:") + peer.identity); it != mix.peers.constEnd())
        return *it;
    return {};
}

CallAudioMix withPeerAudio(const CallAudioMix& mix, const CallAudioPeer& peer, std::optional<int> volume,
                           std::optional<bool> mutedForMe)
{
    CallAudioMix next = mix;
    const std::optional<int> clamped =
        volume ? std::optional<int>(CallDevicePrefs::clampVolume(*volume)) : std::nullopt;
    next.peers.insert(peerAudioKey(peer.identity, peer.userId), peerAudioFor(mix, peer).copyWith(clamped, mutedForMe));
    return next;
}

std::pair<CallAudioMix, QMap<QString, int>> adoptResolvedPeers(const CallAudioMix& mix,
                                                               const QList<CallAudioPeer>& peers)
{
    QMap<QString, PeerAudio> entries = mix.peers;
    QMap<QString, int> toSave;
    bool adopted = false;
    for (const CallAudioPeer& peer : peers) {
        if (!peer.userId || peer.userId->isEmpty())
            continue;
        const QString identityKey = QStringLiteral("id:") + peer.identity;
        const auto found = entries.find(identityKey);
        if (found == entries.end())
            continue;
        const PeerAudio removed = *found;
        entries.erase(found);
        adopted = true;
        const QString target = QStringLiteral("user:") + *peer.userId;
        if (removed.volume == 100) {
            // A mute set before the user was known keeps that user's saved volume.
            const int saved = entries.value(target, PeerAudio{}).volume;
            entries.insert(target, PeerAudio{saved, removed.mutedForMe});
        } else {
            entries.insert(target, removed);
            toSave.insert(*peer.userId, removed.volume);
        }
    }
    if (!adopted)
        return {mix, {}};
    CallAudioMix next = mix;
    next.peers = std::move(entries);
    return {std::move(next), std::move(toSave)};
}

std::unique_ptr<CallAudioSink> CallAudioSink::engine(CallMediaEngine& engine)
{
    return std::make_unique<EngineAudioSink>(engine);
}

QCoro::Task<void> CallAudioApplier::apply(CallAudioSink& sink, bool silenceEveryone, CallAudioMix mix,
                                          QList<CallAudioPeer> peers)
{
    const std::shared_ptr<Applied> applied = _applied;
    std::vector<QCoro::Task<void>> sends;

    const int microphone = CallDevicePrefs::clampVolume(mix.inputVolume);
    if (applied->microphone != microphone) {
        applied->microphone = microphone;
        auto record = std::shared_ptr<std::optional<int>>(applied, &applied->microphone);
        sends.push_back(sendMicVolume(sink, microphone, std::move(record)));
    }

    for (const CallAudioPeer& peer : peers) {
        const PeerAudio audio = peerAudioFor(mix, peer);
        const int volume = silenceEveryone || audio.mutedForMe
                               ? 0
                               : CallDevicePrefs::clampVolume(mix.outputVolume * audio.volume / 100.0);
        const auto known = applied->peers.constFind(peer.identity);
        if (known != applied->peers.constEnd() && *known == volume)
            continue;
        applied->peers.insert(peer.identity, volume);
        auto send = [](CallAudioSink& target, QString identity, int value,
                       std::shared_ptr<Applied> record) -> QCoro::Task<void> {
            try {
                co_await target.setPeerVolume(identity, value);
            } catch (...) {
                logCaughtFailure(callMixLog(), "sending a participant's volume", QtDebugMsg);
                const auto it = record->peers.constFind(identity);
                if (it != record->peers.constEnd() && *it == value)
                    record->peers.remove(identity);
            }
        };
        sends.push_back(send(sink, peer.identity, volume, applied));
    }
    // The sends ran to their first wait when made; wait for every one.
    for (QCoro::Task<void>& task : sends)
        co_await std::move(task);
}

CallAudioController::CallAudioController(CallDevicePreferences& preferences, std::optional<QString> userId,
                                         CallAudioMix mix)
    : _preferences(preferences), _userId(std::move(userId)), _mix(std::move(mix))
{
}

QCoro::Task<std::unique_ptr<CallAudioController>> CallAudioController::load(CallDevicePreferences& preferences,
                                                                            std::optional<QString> userId)
{
    const CallDevicePrefs prefs = co_await preferences.load(userId.value_or(QString()));
    co_return std::make_unique<CallAudioController>(preferences, std::move(userId), CallAudioMix::fromPrefs(prefs));
}

QCoro::Task<void> CallAudioController::apply(CallAudioSink& sink, QList<CallAudioPeer> peers)
{
    co_await _applier.apply(sink, _deafened || _held, _mix, std::move(peers));
}

QCoro::Task<void> CallAudioController::sync(QList<CallAudioPeer> peers)
{
    auto [mix, toSave] = adoptResolvedPeers(_mix, peers);
    _mix = std::move(mix);
    if (toSave.isEmpty() || !_userId)
        co_return;
    std::vector<QCoro::Task<void>> saves;
    for (auto it = toSave.cbegin(); it != toSave.cend(); ++it)
        saves.push_back(_preferences.savePeerVolume(*_userId, it.key(), it.value()));
    for (QCoro::Task<void>& save : saves)
        co_await std::move(save);
}

QCoro::Task<void> CallAudioController::setInputVolume(double volume, bool save)
{
    const int clamped = CallDevicePrefs::clampVolume(volume);
    _mix.inputVolume = clamped;
    if (!save)
        co_return;
    auto change = [clamped](CallDevicePrefs prefs) {
        prefs.inputVolume = clamped;
        return prefs;
    };
    co_await _preferences.update(_userId.value_or(QString()), std::move(change));
}

QCoro::Task<void> CallAudioController::setOutputVolume(double volume, bool save)
{
    const int clamped = CallDevicePrefs::clampVolume(volume);
    _mix.outputVolume = clamped;
    if (!save)
        co_return;
    auto change = [clamped](CallDevicePrefs prefs) {
        prefs.outputVolume = clamped;
        return prefs;
    };
    co_await _preferences.update(_userId.value_or(QString()), std::move(change));
}

QCoro::Task<void> CallAudioController::setPeerVolume(CallAudioPeer peer, double volume, bool save)
{
    const int clamped = CallDevicePrefs::clampVolume(volume);
    _mix = withPeerAudio(_mix, peer, clamped, std::nullopt);
    if (!save || !peer.userId || peer.userId->isEmpty() || !_userId)
        co_return;
    co_await _preferences.savePeerVolume(*_userId, *peer.userId, clamped);
}

void CallAudioController::setPeerMutedForMe(const CallAudioPeer& peer, bool muted)
{
    _mix = withPeerAudio(_mix, peer, std::nullopt, muted);
}

} // namespace tolvik
