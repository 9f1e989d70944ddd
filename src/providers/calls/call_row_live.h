#pragma once

#include "models/calls/call_session_snapshot.h"
#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/calls/room_live_call.h"
#include "providers/state/state_notifier.h"
#include "services/calls/call_signal_api.h"
#include "services/calls/last_left_session_store.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What a call card's state reads and follows; the message list fills them from the window's
// account.
struct CallRowLivePorts
{
    // The session's call state. `gone` only when the backend refuses the session (it no longer
    // exists or is not the viewer's); a transport failure or server error is `failed`.
    std::function<QCoro::Task<CallStateAnswer>(QString sessionId)> readCallState;
    // Follows the account's "calls." events (kind, data) until the remover runs.
    std::function<std::function<void()>(std::function<void(const QString& kind, const Json& data)>)> followCallEvents;
    // Runs `hook` after each realtime reconnect until the remover runs.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
    // The room's live-call read: calls the sink at once with the current value and on each
    // change, until the remover runs.
    std::function<std::function<void()>(QString roomId, std::function<void(const RoomLiveCallRead&)>)> followRoomLiveCall;
    // Removes and returns the just-left entry of a session.
    std::function<std::optional<LastLeftEntry>(const QString& sessionId)> takeLastLeft;
    // The signed-in user, none when signed out.
    std::function<std::optional<QString>()> viewerId;
};

class StateContainer;

// The ports over the window's signed-in account (none filled when signed out).
CallRowLivePorts callRowLivePortsOf(StateContainer& container);

// The live half of a call card's state: seeded from the message, a just-left call or the room's
// live call, hydrated by one call-state read only when the room's read cannot settle it, then
// following the session's events and reconnects. Also runs the card's timers: a rebuild each
// second while the call runs, and one at the next boundary (a meeting's start, the end of a
// speaker-naming draft).
class CallRowLiveNotifier final : public StateNotifier<CallRowLive>
{
public:
    CallRowLiveNotifier(ChatMessage message, std::optional<ChatRoom> room, CallRowLivePorts ports,
                        Clock& clock, Scheduler& scheduler);
    ~CallRowLiveNotifier() override;

    // Runs once the card is shown: seeding, then the room's read or the card's own.
    void start();
    // Called by each build with the state it shows: keeps the clock and boundary timers right.
    void syncTimers(CallRowState shown);
    // What each timer tick asks of the card.
    void setOnRebuild(std::function<void()> rebuild) { _onRebuild = std::move(rebuild); }

    const CallFacts& facts() const { return _facts; }
    bool clockRunning() const { return _clock.isActive(); }
    std::optional<Instant> boundary() const { return _boundary; }

    // Whether the card follows its session's events and reconnects.
    bool following() const { return static_cast<bool>(_dropEvents); }

private:
    void hydrateThroughRoom();
    void onRoomRead(const RoomLiveCallRead& read);
    [[nodiscard]] QCoro::Task<void> hydrateAndFollow();
    void followSession();
    [[nodiscard]] QCoro::Task<void> refetch();
    void apply(const CallSessionSnapshot& snapshot, bool hydration);
    void markEnded();
    std::optional<Instant> nextBoundary() const;

    ChatMessage _message;
    std::optional<ChatRoom> _room;
    CallRowLivePorts _ports;
    CallFacts _facts;
    Clock& _clockSource;
    Scheduler& _scheduler;
    std::function<void()> _onRebuild;
    std::function<void()> _dropEvents;
    std::function<void()> _dropReconnect;
    std::function<void()> _dropRoomRead;
    bool _hydrating = false;
    bool _started = false;
    TimerHandle _clock;
    TimerHandle _boundaryTimer;
    std::optional<Instant> _boundary;
    AliveToken _alive;
};

} // namespace tolvik
