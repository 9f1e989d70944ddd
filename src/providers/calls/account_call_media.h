#pragma once

#include "models/calls/call_session.h"
#include "services/session/account_session.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallDevicePreferences;
class CallHoldController;
class CallSessionRegistry;
class CallMediaClient;
class CallMediaEngine;
class StateContainer;

// Whether this computer can carry a call's audio and video; when not, the text the call page shows.
struct CallMediaAvailability
{
    bool available = false;
    QString message;
};

// The call media objects one signed-in account keeps: its call device
// preferences (the device picks and volumes under its user id), the hold
// of its calls (which tells its own peers through its own token) and the
// media client its calls' engines run over, made at the first call from the
// process's maker (the GStreamer client in the product). Made over its
// session at first use and destroyed with it.
class AccountCallMedia final : public SessionPart
{
public:
    explicit AccountCallMedia(AccountSession& session);
    ~AccountCallMedia() override;
    AccountCallMedia(const AccountCallMedia&) = delete;
    AccountCallMedia& operator=(const AccountCallMedia&) = delete;

    static constexpr const char* kMediaUnavailable = "Calls can't use audio or video on this computer.";

    CallDevicePreferences& devicePreferences();
    CallHoldController& hold();

    // Makes the media client on the first ask; the answer stays for the session.
    CallMediaAvailability mediaAvailability();
    // The account's media client; nullptr when media is unavailable.
    CallMediaClient* mediaClient();
    // A media engine for one call over the account's client (which it keeps alive); nullptr when
    // media is unavailable. `refresh` yields fresh credentials after a refusal (may be empty).
    std::shared_ptr<CallMediaEngine> makeEngine(QString callId, CallMediaCredentials credentials,
                                                std::function<QCoro::Task<std::optional<CallMediaCredentials>>()> refresh);

private:
    AccountSession& _session;
    std::unique_ptr<CallDevicePreferences> _devicePreferences;
    std::unique_ptr<CallHoldController> _hold;
    bool _clientMade = false;
    std::shared_ptr<CallMediaClient> _client;
    QString _whyNoMedia;
};

// Connects the hold controller to the registry: its engines, saved microphone and camera flags,
// held audio and active sessions. Wiring again replaces the resolvers with the same ones.
void wireCallHold(CallHoldController& hold, CallSessionRegistry& registry);

// The active call a ring may put on hold: the first registered session not already held.
std::optional<QString> callToHoldFor(const CallHoldController& hold, const CallSessionRegistry& registry);

// The session's call media objects, made on the first call.
AccountCallMedia& accountCallMediaOf(AccountSession& session);
// The window's account's; nullptr while signed out.
AccountCallMedia* callMediaOf(StateContainer& container);

} // namespace tolvik
