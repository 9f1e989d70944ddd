#pragma once

#include "core/calls/call_handoff_rules.h"
#include "utils/json/json.h"

#include <QSet>
#include <QString>

#include <deque>
#include <optional>
#include <stdexcept>

namespace tolvik {

// The wire code of a signal kind in an envelope's "kind".
int callSignalKindCode(CallSignalKind kind);
// std::invalid_argument "Unknown CallSignalKind value: <code>" for a code that is no kind.
CallSignalKind callSignalKindFromInt(qint64 code);
// The signal of a call-signal envelope ("calls.busy"'s data); std::invalid_argument for a
// present value of the wrong type, a media block that is not an object, or an unknown kind.
CallSignal callSignalFromEnvelope(const Json& envelope);

// Realtime call changes that end or take away a ring; `event` is the stand-down word push uses too.
enum class CallStateDeltaKind { ended, handledElsewhere, cancelled };
QString callStateDeltaEvent(CallStateDeltaKind kind);

struct CallStateDelta
{
    QString sessionId;
    CallStateDeltaKind kind = CallStateDeltaKind::ended;
    bool operator==(const CallStateDelta&) const = default;
};

struct CallPhaseDelta
{
    QString sessionId;
    QString status;
    bool operator==(const CallPhaseDelta&) const = default;
};

struct CallRingingDelta
{
    QString sessionId;
    bool operator==(const CallRingingDelta&) const = default;
};

struct CallDeclinedDelta
{
    QString sessionId;
    bool operator==(const CallDeclinedDelta&) const = default;
};

struct CallHoldDelta
{
    QString sessionId;  // trimmed, non-empty
    QString fromUserId; // trimmed, non-empty
    bool held = false;  // only a JSON true holds
    qint64 seq = 0;
    bool operator==(const CallHoldDelta&) const = default;
};

// None without a trimmed session and sender; std::invalid_argument for a mistyped key.
std::optional<CallHoldDelta> parseCallHoldDelta(const Json& data);

// Text under `key`: none when absent or null, std::invalid_argument for another type.
std::optional<QString> callEventText(const Json& data, const char* key);
// A number under `key`, truncated: none when absent or null, std::invalid_argument otherwise.
std::optional<qint64> callEventSeq(const Json& data, const char* key = "seq");

// Remembers the latest keys so a signal delivered twice is taken once; the oldest goes first.
class BoundedSignalDedup
{
public:
    static constexpr int kCapacity = 256;

    // True for an empty key (never kept) and a key not remembered (now kept); false for a repeat.
    bool markIfNew(const QString& key);
    int size() const { return static_cast<int>(_order.size()); }

private:
    QSet<QString> _keys;
    std::deque<QString> _order;
};

// Whether a call-state answer shows `userId` has already answered or refused the ring.
bool hasRespondedToRing(const Json& callState, const QString& userId);

} // namespace tolvik
