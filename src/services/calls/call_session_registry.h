#pragma once

#include "core/calls/call_roster.h"
#include "utils/time/instant.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class Clock;
class Scheduler;
class TimerHandle;

// The calls whose media is being joined or is up on this device: whether a call is on here. Only a
// change between empty and not empty is told (true: a call became active, false: none is).
class ActiveCallSessions
{
public:
    explicit ActiveCallSessions(std::function<void(bool)> emptinessChanged = {});

    // Calls `listener` at each such change, after the one given at construction; the remover stops
    // it (safe after the sessions are gone).
    std::function<void()> addEmptinessListener(std::function<void(bool)> listener);

    void add(const QString& sessionId);
    void remove(const QString& sessionId);
    bool contains(const QString& sessionId) const { return _ids.contains(sessionId); }
    int length() const { return static_cast<int>(_ids.size()); }
    bool isEmpty() const { return _ids.isEmpty(); }
    // In the order they were added.
    const QStringList& ids() const { return _ids; }
    QSet<QString> toSet() const { return QSet<QString>(_ids.begin(), _ids.end()); }

private:
    void tell(bool active);

    QStringList _ids;
    std::function<void(bool)> _changed;
    std::shared_ptr<std::map<quint64, std::function<void(bool)>>> _listeners
        = std::make_shared<std::map<quint64, std::function<void(bool)>>>();
    quint64 _nextListener = 0;
};

// One remote participant as the media side reports it.
struct CallMediaPeerView
{
    QString identity;
    std::optional<QString> name; // from the media token; none when blank
    CallPeerMedia media;
};

// What the media side tells of its peers.
struct CallPeerEvent
{
    enum class Kind { joined, changed, left, other };
    Kind kind = Kind::other;
    CallMediaPeerView peer;
};

// The part of a call's media engine the registry follows: its peers now and their changes.
class CallMediaPeers
{
public:
    virtual ~CallMediaPeers() = default;
    virtual QList<CallMediaPeerView> peers() const = 0;
    // Calls `sink` with each event until the returned remover runs.
    virtual std::function<void()> followPeers(std::function<void(const CallPeerEvent&)> sink) = 0;
    virtual bool isDisconnected() const = 0;
    // Turns the local camera on or off; true when the media side confirmed it. The default has no
    // camera to turn: false.
    [[nodiscard]] virtual QCoro::Task<bool> setCameraOn(bool on);
};

// The part of a call's audio mix the registry drives when a call is held.
class CallHeldAudio
{
public:
    virtual ~CallHeldAudio() = default;
    virtual void setHeld(bool held) = 0;
    // Applies the mix to the engine's peers (identity, user id), in order.
    [[nodiscard]] virtual QCoro::Task<void> applyMix(CallMediaPeers& engine,
                                                     QList<std::pair<QString, std::optional<QString>>> peers) = 0;
};

// Every call whose media is joined on this device, keyed by the session id the call page holds:
// what a page must find again (engine, audio mix, local media flags, start time, remote
// participants) and what the surfaces without a page read. One per account; reads of an unknown
// session give their defaults. The registry never disposes an engine (the teardown releases it).
class CallSessionRegistry
{
public:
    explicit CallSessionRegistry(Clock& clock, std::function<void(bool)> callActiveChanged = {});
    ~CallSessionRegistry();
    CallSessionRegistry(const CallSessionRegistry&) = delete;
    CallSessionRegistry& operator=(const CallSessionRegistry&) = delete;

    ActiveCallSessions& sessions() { return _sessions; }
    const ActiveCallSessions& sessions() const { return _sessions; }

    void setEngine(const QString& sessionId, std::shared_ptr<CallMediaPeers> engine);
    std::shared_ptr<CallMediaPeers> engine(const QString& sessionId) const;
    void setAudioController(const QString& sessionId, std::shared_ptr<CallHeldAudio> controller);
    std::shared_ptr<CallHeldAudio> audioController(const QString& sessionId) const;

    void setMuteState(const QString& sessionId, bool muted) { _mute.insert(sessionId, muted); }
    // False when absent.
    bool getMuteState(const QString& sessionId) const { return _mute.value(sessionId, false); }
    void setVideoState(const QString& sessionId, bool off) { _videoOff.insert(sessionId, off); }
    // True: the camera is off; none when never set.
    std::optional<bool> videoState(const QString& sessionId) const;
    void setScreenSharing(const QString& sessionId, bool sharing) { _sharing.insert(sessionId, sharing); }
    bool isScreenSharing(const QString& sessionId) const { return _sharing.value(sessionId, false); }
    void setStartTime(const QString& sessionId, std::optional<Instant> at);
    std::optional<Instant> startTime(const QString& sessionId) const;
    // "MM:SS", or "H:MM:SS" past an hour, from the start time to now; "00:00" without one.
    QString getCallDuration(const QString& sessionId) const;
    void setLocalUser(const QString& sessionId, std::optional<QString> name, std::optional<QString> avatarUrl);
    std::optional<QString> localUserName(const QString& sessionId) const;
    std::optional<QString> localUserAvatarUrl(const QString& sessionId) const;
    // The rooms and participant counts the call surfaces show per session.
    void setRoom(const QString& sessionId, QString roomId) { _rooms.insert(sessionId, std::move(roomId)); }
    std::optional<QString> room(const QString& sessionId) const;
    void setParticipantCount(const QString& sessionId, int count) { _participantCounts.insert(sessionId, count); }
    int participantCount(const QString& sessionId) const { return _participantCounts.value(sessionId, 0); }

    // The session's remote participants as last known; empty for an unknown session.
    CallTiles getRemoteParticipants(const QString& sessionId) const { return _remotes.value(sessionId); }
    void setRemoteParticipants(const QString& sessionId, CallTiles tiles) { _remotes.insert(sessionId, std::move(tiles)); }
    void removeRemoteParticipants(const QString& sessionId) { _remotes.remove(sessionId); }

    // The tile of a peer: the previous one with the peer's media, else a new one named from the
    // media token ("Participant" without a name) with the user behind the identity.
    static RemoteParticipantState mirrorPeer(const std::optional<RemoteParticipantState>& previous,
                                             const CallMediaPeerView& peer);
    // Follows the engine's peers into the session's participants; one follower per session.
    void followMedia(const QString& sessionId, std::shared_ptr<CallMediaPeers> engine);
    bool isFollowed(const QString& sessionId) const { return _followers.contains(sessionId); }
    // Told after each peer event, with the session (the minimised pill refreshes from it).
    void setRemotesChanged(std::function<void(const QString&)> listener) { _remotesChanged = std::move(listener); }

    // Sets the controller's held flag and applies its mix over the engine; nothing without a controller.
    [[nodiscard]] QCoro::Task<void> setAudioHeld(QString sessionId, bool held);
    // The camera counts as on only for a saved "off" of false.
    bool isCameraOn(const QString& sessionId) const { return videoState(sessionId) == std::optional<bool>(false); }

    // The pill's camera button: turns the call's camera on when it is off or unknown (the new "off"
    // is false once the engine confirmed it, else true) and off when it is on (true); the answer is
    // recorded as the call's video state. None, and nothing recorded, without an engine.
    [[nodiscard]] QCoro::Task<std::optional<bool>> toggleVideoFromBubble(QString sessionId);

    // The minimised pill's one-second refresh of a call: replaces the call's earlier ticker; stops
    // itself (and goes) once the call is no longer among the active sessions.
    void startPillTicker(const QString& sessionId, Scheduler& scheduler, std::function<void()> tick);
    bool hasPillTicker(const QString& sessionId) const { return _pillTickers.contains(sessionId); }

    // Every entry of the session, its follower and its ticker.
    void clearSession(const QString& sessionId);
    // Every session (sign-out).
    void clearAll();

private:
    Clock& _clock;
    ActiveCallSessions _sessions;
    QHash<QString, std::shared_ptr<CallMediaPeers>> _engines;
    QHash<QString, std::shared_ptr<CallHeldAudio>> _audio;
    QHash<QString, bool> _mute;
    QHash<QString, bool> _videoOff;
    QHash<QString, bool> _sharing;
    QHash<QString, Instant> _startTimes;
    QHash<QString, CallTiles> _remotes;
    QHash<QString, QString> _localNames;
    QHash<QString, QString> _localAvatars;
    QHash<QString, QString> _rooms;
    QHash<QString, int> _participantCounts;
    QHash<QString, std::function<void()>> _followers;
    QHash<QString, std::shared_ptr<TimerHandle>> _pillTickers;
    std::function<void(const QString&)> _remotesChanged;
    AliveToken _alive;
};

} // namespace tolvik
