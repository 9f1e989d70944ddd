#pragma once

#include "models/chat/messages/chat_enums.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What the chat screens show of a call.
enum class CallScreenState { none, ringing, connected };

// The call as the chat screens see it. The empty state shows nothing.
struct CallState
{
    CallScreenState state = CallScreenState::none;
    std::optional<CallType> type;
    std::optional<Instant> startedAt;
    QStringList participants;

    bool operator==(const CallState&) const = default;
};

struct CallHolderState
{
    CallState callState;
    std::optional<QString> sessionId;

    bool operator==(const CallHolderState&) const = default;
};

// The window's call holder: the call shown and its session id.
class CallNotifier final : public StateNotifier<CallHolderState>
{
public:
    CallNotifier() : StateNotifier(CallHolderState{}) {}
    void setCallState(CallState callState);
    void setSessionId(std::optional<QString> sessionId);
    // Back to the empty call state without a session id.
    void clearCall() { setState(CallHolderState{}); }
};

extern const Provider<CallNotifier> callNotifierProvider;
// Only the call state: a change of the session id alone does not reach its readers.
extern const Computed<CallState> callStateProvider;
extern const Computed<std::optional<QString>> callSessionIdProvider;

} // namespace tolvik
