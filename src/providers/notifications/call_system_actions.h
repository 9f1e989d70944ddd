#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct CallEngine;

// What the call-system actions reach; empty members are the process's own.
struct CallSystemActionPorts
{
    CallEngine* calls = nullptr; // none: CallEngine::installed()
    // Waits for the hosted sign-in client; true when it became ready. None: ready at once.
    std::function<QCoro::Task<bool>()> waitForReady;
    // Who is signed in; none: nobody, so no call is looked up.
    std::function<std::optional<QString>()> signedInUserId;
    // The call session; none when unknown. Default: none (start-up gives the signed-in account's).
    std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> lookupCall;
    // Default: SupabaseListenerService.
    std::function<void(QString key)> markCallInvitationAsProcessed;
    // Default: CallShownRegistry over the preferences.
    std::function<void(QString callKey)> markShown;
    // The window's account's call intents (AccountCalls); none: not announced.
    std::function<void(QString sessionId)> signalCallEnded;
};

// What the host's system call interface reports ("onCallKitAction": answer,
// end, mute) and its VoIP pushes ("onVoIPPush"), handed to the call engine.
// Nothing here keeps state and no failure reaches the host.
class CallSystemActions
{
public:
    static constexpr qint64 kCallLookupTimeoutMs = 3'000;

    explicit CallSystemActions(CallSystemActionPorts ports = {});

    static CallSystemActions& instance();
    // The process's ports (the wait for the hosted sign-in client is the app's).
    static void setProcessPorts(CallSystemActionPorts ports);

    [[nodiscard]] QCoro::Task<void> handleCallKitAction(Json action);
    // Before sign-in: waits for the hosted sign-in client (traced when it did not come), then acts.
    [[nodiscard]] QCoro::Task<void> handleCallKitActionEarly(Json action);
    [[nodiscard]] QCoro::Task<void> handleVoIPPush(Json push);

private:
    [[nodiscard]] QCoro::Task<void> answer(Json action, QString id);
    [[nodiscard]] QCoro::Task<void> end(Json action, QString id);
    [[nodiscard]] QCoro::Task<void> voipPush(Json push);
    CallEngine& calls() const;

    CallSystemActionPorts _ports;
};

} // namespace tolvik
