#pragma once

#include "core/calls/call_roster.h"
#include "services/calls/call_surfaces.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallMediaEngine;

// What the overlay needs of the signed-in account and the ring; each may be empty.
struct CallOverlayPorts
{
    // The backend's answer to joining a running call (joinCallV2); none: no answer.
    std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> joinCall;
    // Lowers the ring owner's "incoming call screen is up" flag.
    std::function<void()> resetCallScreenFlag;
    // Whether any call's media is joined or being joined on this device.
    std::function<bool()> hasActiveSessions;
    // The registry's camera toggle of a call: the new "video off", none without a media engine.
    std::function<QCoro::Task<std::optional<bool>>(QString sessionId)> toggleVideo;
};

// What the minimised pill shows and does; the call page keeps it current.
struct CallPillInfo
{
    std::optional<QString> chatName;
    QString callDuration = QStringLiteral("00:00");
    std::optional<int> participantCount;
    bool muted = false;
    bool localVideoOff = true;
    bool localScreenSharing = false;
    // The call's media is trying to get its link back.
    bool reconnecting = false;
    std::shared_ptr<CallMediaEngine> mediaEngine;
    CallTiles remoteParticipants;
    std::function<void()> onTap;
    std::function<void()> onToggleMute;
    std::function<void()> onEndCall;
};

// A partial change of the pill: every field given replaces its own.
struct CallPillUpdate
{
    std::optional<QString> chatName;
    std::optional<bool> video;
    std::optional<QString> callDuration;
    std::optional<int> participantCount;
    std::optional<bool> muted;
    std::optional<bool> localVideoOff;
    std::optional<bool> localScreenSharing;
    std::optional<bool> reconnecting;
    std::optional<std::shared_ptr<CallMediaEngine>> mediaEngine;
    std::optional<CallTiles> remoteParticipants;
    std::function<void()> onTap;
    std::function<void()> onToggleMute;
    std::function<void()> onEndCall;
};

// Which call surface is up: none, the call page over the whole window, or the call minimised to a
// pill while its page keeps running unseen. One per window; every road that opens, shrinks,
// restores or closes the call surface goes through it. It installs itself as the window's
// `CallSurfaces` while it lives. It holds only the hosted call's identity and the pill's facts;
// the call's media and timers belong to the page and the registry. Listeners hear each change
// at once (changed(), and the surfaces' overlay listeners).
class CallOverlayController final : public QObject, public CallSurfaces
{
    Q_OBJECT
public:
    using State = CallOverlayState;

    explicit CallOverlayController(CallOverlayPorts ports = {}, QObject* parent = nullptr);
    ~CallOverlayController() override;
    CallOverlayController(const CallOverlayController&) = delete;
    CallOverlayController& operator=(const CallOverlayController&) = delete;

    State state() const { return _state; }
    // The hosted call; none while nothing is hosted.
    const std::optional<CallStart>& call() const { return _call; }
    const CallPillInfo& pill() const { return _pill; }
    // A call is hosted (an empty session id counts: a call being placed).
    bool isComplete() const { return _call.has_value(); }

    // Hosts `call` in full screen, replacing any call shown before.
    void show(CallStart call);
    // Always tells the listeners, even when nothing changed (the pill redraws from it).
    void update(CallPillUpdate change);
    // From a shown call to the pill; nothing while none.
    void minimize();
    // From the pill back to full screen; nothing otherwise.
    void restore();
    void restoreMinimized() { restore(); }
    // Brings `call` up: the minimised call it names is restored, any other call is shown anew.
    void openCallSurface(CallStart call);
    // The bubble's camera button: the registry turns the call's camera over and the answer is
    // kept as the local-video-off flag; a call without a media engine changes nothing.
    [[nodiscard]] QCoro::Task<void> toggleVideoFromBubble();
    // Closes the surface and forgets the call; any state, repeatedly.
    void endCall();

    // Whether the surface hosts the call `sessionId`; a held empty id (a call being placed) hosts any.
    bool hostsCall(const QString& sessionId) const;
    // The held session id while minimised.
    std::optional<QString> minimizedSessionId() const;
    bool holdsMinimized(const QStringList& sessionIds) const;

    // Joins the running call `sessionId` and hosts it: the room and its participants are asked
    // for only once the backend answered. `failed` without an answer; `notFound` when the
    // backend says "not_found". A failure of the room function propagates.
    [[nodiscard]] QCoro::Task<LiveCallJoin> joinLive(
        QString sessionId, std::function<QCoro::Task<std::optional<ChatRoom>>()> room,
        std::function<QCoro::Task<QList<ChatParticipant>>(ChatRoom)> participants = {});

    // The room `roomId` of `rooms`, else read with `read` (a failure yields none); none for an empty id.
    [[nodiscard]] static QCoro::Task<std::optional<ChatRoom>> callRoomById(
        QList<ChatRoom> rooms, QString roomId, std::function<QCoro::Task<std::optional<Json>>(QString)> read);

    // CallSurfaces
    [[nodiscard]] QCoro::Task<void> startCall(CallStart call) override;
    [[nodiscard]] QCoro::Task<bool> joinLiveCall(QString sessionId,
                                                 std::function<ChatRoom(const QString& chatRoomId)> roomFor) override;
    CallOverlayState overlayState() const override { return _state; }
    bool hasActiveSessions() const override;

    // The page tells the room's card that the call goes on without this user.
    static void callLeft(const QString& sessionId, int othersStillIn, const std::optional<QString>& userId)
    {
        reportCallLeft(sessionId, othersStillIn, userId);
    }

Q_SIGNALS:
    void changed();

private:
    void notify();

    CallOverlayPorts _ports;
    State _state = State::none;
    std::optional<CallStart> _call;
    CallPillInfo _pill;
};

// The installed call surfaces when they are the window's overlay controller; nullptr otherwise.
CallOverlayController* installedCallOverlay();

} // namespace tolvik
