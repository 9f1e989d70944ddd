#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class Clock;

// One read of a room's live call: `call` is the backend's description of it (carrying
// "session_id" or "pk"), none when the room has none; `readAt` is taken just before the read.
struct RoomLiveCall
{
    std::optional<Json> call;
    Instant readAt;
    bool operator==(const RoomLiveCall&) const = default;
};

// The read as its watchers see it: no value while loading, an error when the read failed.
struct RoomLiveCallRead
{
    std::optional<RoomLiveCall> value;
    std::optional<QString> error;
    bool operator==(const RoomLiveCallRead&) const = default;
};

// Whether a "calls.session" event says that the room's last read live call now belongs to
// another room.
bool liveCallLeftRoom(const std::optional<Json>& lastCall, const QString& roomId, const Json& eventData);
// Whether a call card must read its call itself (true) or may take the room's read as proof that
// its call is over (false).
bool callRowNeedsState(const RoomLiveCallRead& read, Instant rowCreatedAt, const QStringList& rowSessionIds);

// What a room's live-call read uses; the provider fills them from the window's account.
struct RoomLiveCallPorts
{
    // The room's live call (GET "/calls/live"); none when it has none.
    std::function<QCoro::Task<std::optional<Json>>(QString roomId)> reader;
    // Follows the account's "calls." events (kind, data) until the remover runs.
    std::function<std::function<void()>(std::function<void(const QString& kind, const Json& data)>)> followCallEvents;
    // Runs `hook` after each realtime reconnect until the remover runs.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
};

// One room's live call, read at creation and again after each reconnect and whenever a
// "calls.session" event moves the read call to another room; only the newest read lands.
class RoomLiveCallNotifier final : public StateNotifier<RoomLiveCallRead>
{
public:
    RoomLiveCallNotifier(QString roomId, RoomLiveCallPorts ports, Clock& clock);
    ~RoomLiveCallNotifier() override;

    // Reads again (what the reconnect hook and a moved call do).
    void invalidate();

private:
    [[nodiscard]] QCoro::Task<void> read();

    QString _roomId;
    RoomLiveCallPorts _ports;
    Clock& _clock;
    std::function<void()> _dropEvents;
    std::function<void()> _dropReconnect;
    std::optional<Json> _lastCall;
    quint64 _generation = 0;
    AliveToken _alive;
};

// Per room id, disposed when nobody watches; signed out it reads nothing.
extern const FamilyProvider<RoomLiveCallNotifier, QString> roomLiveCallProvider;

} // namespace tolvik
