#include "services/calls/call_audio_service.h"

#include "platform/proximity_lock.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QList>

#include <exception>

namespace tolvik {

namespace {

const QLoggingCategory& callAudioLog() { return logCategory("calls.audio"); }

} // namespace

CallAudioService& CallAudioService::instance()
{
    static CallAudioService service;
    return service;
}

CallAudioService::~CallAudioService()
{
    _alive.invalidate();
    _ringtoneStop.cancel();
    _ringbackStop.cancel();
}

void CallAudioService::configure(std::function<Scheduler&()> scheduler, std::function<QCoro::Task<bool>()> isSilent)
{
    _scheduler = std::move(scheduler);
    _isSilent = std::move(isSilent);
}

void CallAudioService::setMessageSoundSink(MessageSoundSink* sink)
{
    if (_ringing || _ringback) {
        _ringtoneStop.cancel();
        _ringbackStop.cancel();
        _ringing = false;
        _ringback = false;
    }
    ++_ringGeneration;
    _sink = sink;
    _ringtonePlayer = sink ? sink->createPlayer() : nullptr;
    _ringbackPlayer = sink ? sink->createPlayer() : nullptr;
}

QCoro::Task<void> CallAudioService::initialize()
{
    try {
        if (_ringtonePlayer) {
            _ringtonePlayer->setLooping(true);
            _ringtonePlayer->setVolume(1.0);
        }
        if (_sink) {
            static_cast<void>(_sink->assetUsable(QString::fromLatin1(kRingtoneAsset)));
            static_cast<void>(_sink->assetUsable(QString::fromLatin1(kMessageAsset)));
        }
    } catch (...) {
        logCaughtFailure(callAudioLog(), "preparing the call sounds");
    }
    co_return;
}

QCoro::Task<void> CallAudioService::startRingtone()
{
    if (!_ringtonePlayer || !_scheduler)
        co_return;
    const quint64 generation = ++_ringGeneration;
    const AliveGuard alive = _alive.guard();
    bool silent = false;
    if (_isSilent) {
        try {
            silent = co_await _isSilent();
        } catch (...) {
            // Better a ring on a silent machine than a missed call.
            logCaughtFailure(callAudioLog(), "asking whether the machine is silent", QtDebugMsg);
            silent = false;
        }
    }
    // A stop or a newer start while we asked: this start is over.
    if (!alive || generation != _ringGeneration || silent)
        co_return;
    if (_ringing) {
        _ringtoneStop.cancel();
        try {
            _ringtonePlayer->stop();
        } catch (...) {
            logCaughtFailure(callAudioLog(), "stopping the ringtone for a restart", QtDebugMsg);
        }
        _ringing = false;
    }
    const QString asset = QString::fromLatin1(kRingtoneAsset);
    if (!_sink || !_sink->assetUsable(asset)) {
        ringFallback();
        co_return;
    }
    try {
        _ringtonePlayer->setSource(asset);
        _ringtonePlayer->setLooping(true);
        _ringtonePlayer->setVolume(1.0);
        _ringtonePlayer->play();
        _ringing = true;
        armRingtoneStop();
    } catch (...) {
        logCaughtFailure(callAudioLog(), "starting the ringtone");
        ringFallback();
    }
}

void CallAudioService::ringFallback()
{
    try {
        _ringtonePlayer->setSource(QString::fromLatin1(kRingtoneAsset));
        _ringtonePlayer->play();
        _ringing = true;
        // The fallback ring stops by itself too.
        armRingtoneStop();
        return;
    } catch (...) {
        logCaughtFailure(callAudioLog(), "starting the fallback ringtone");
    }
    try {
        _ringtonePlayer->setVolume(0.3);
        _ringtonePlayer->setSource(QString::fromLatin1(kRingtoneAsset));
    } catch (...) {
        logCaughtFailure(callAudioLog(), "loading the ringtone", QtDebugMsg);
    }
    _ringing = false;
}

void CallAudioService::armRingtoneStop()
{
    _ringtoneStop.cancel();
    _ringtoneStop = _scheduler().singleShot(kSafetyStopMs, [this, alive = _alive.guard()] {
        if (alive && _ringing)
            spawn(stopRingtone(), "the ringtone's safety stop");
    });
}

QCoro::Task<void> CallAudioService::stopRingtone()
{
    ++_ringGeneration;
    if (!_ringing)
        co_return;
    _ringtoneStop.cancel();
    try {
        _ringtonePlayer->stop();
    } catch (...) {
        logCaughtFailure(callAudioLog(), "stopping the ringtone");
    }
    _ringing = false;
    if (_callActive)
        co_await CallProximityLock::setEngaged(true);
}

QCoro::Task<void> CallAudioService::startRingbackTone()
{
    if (_ringback || !_ringbackPlayer || !_scheduler)
        co_return;
    try {
        _ringbackPlayer->setLooping(true);
        _ringbackPlayer->setVolume(0.7);
        const QString asset = QString::fromLatin1(kRingbackAsset);
        if (!_sink || !_sink->assetUsable(asset))
            co_return;
        _ringbackPlayer->setSource(asset);
        _ringbackPlayer->play();
        _ringback = true;
        _ringbackStop.cancel();
        _ringbackStop = _scheduler().singleShot(kSafetyStopMs, [this, alive = _alive.guard()] {
            if (alive)
                spawn(stopRingbackTone(), "the ring-back tone's safety stop");
        });
    } catch (...) {
        logCaughtFailure(callAudioLog(), "starting the ring-back tone");
        _ringback = false;
    }
}

QCoro::Task<void> CallAudioService::stopRingbackTone()
{
    _ringbackStop.cancel();
    if (!_ringback)
        co_return;
    _ringback = false;
    try {
        _ringbackPlayer->stop();
    } catch (...) {
        logCaughtFailure(callAudioLog(), "stopping the ring-back tone");
    }
}

void CallAudioService::releaseLater(std::unique_ptr<SoundPlayer> player, qint64 afterMs)
{
    if (!_scheduler)
        return;
    std::shared_ptr<SoundPlayer> held(std::move(player));
    TimerHandle release = _scheduler().singleShot(afterMs, [held]() mutable { held.reset(); });
    static_cast<void>(release);
}

void CallAudioService::playMessageNotification()
{
    if (_callActive || !_sink)
        return;
    try {
        _sink->playMessageSound(0.5);
    } catch (...) {
        logCaughtFailure(callAudioLog(), "playing the message sound");
    }
}

void CallAudioService::playNotificationBeep()
{
    if (_callActive || !_sink)
        return;
    try {
        std::unique_ptr<SoundPlayer> player = _sink->createPlayer();
        if (!player)
            return;
        player->setLooping(false);
        player->setVolume(0.4);
        try {
            player->setSource(QString::fromLatin1(kMessageAsset));
        } catch (...) {
            logCaughtFailure(callAudioLog(), "loading the knock beep", QtDebugMsg);
            player->setVolume(0.1);
            player->setSource(QString::fromLatin1(kRingtoneAsset));
        }
        player->play();
        releaseLater(std::move(player), kBeepReleaseMs);
    } catch (...) {
        logCaughtFailure(callAudioLog(), "playing the knock beep");
    }
}

QCoro::Task<void> CallAudioRoute::releaseCallRoute() { co_return; }

bool callHasLiveVideo(bool localCameraOn, bool localScreenShared, const QList<bool>& remoteVideoOn,
                      const QList<bool>& remoteScreenSharing)
{
    if (localCameraOn || localScreenShared)
        return true;
    return remoteVideoOn.contains(true) || remoteScreenSharing.contains(true);
}

} // namespace tolvik
