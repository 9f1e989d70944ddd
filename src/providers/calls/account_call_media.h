#pragma once

#include "services/session/account_session.h"

#include <memory>

namespace tolvik {

class CallDevicePreferences;
class CallHoldController;
class StateContainer;

// The call media objects one signed-in account keeps: its call device
// preferences (the device picks and volumes under its user id) and the hold
// of its calls (which tells its own peers through its own token). Made over
// its session at first use and destroyed with it.
class AccountCallMedia final : public SessionPart
{
public:
    explicit AccountCallMedia(AccountSession& session);
    ~AccountCallMedia() override;
    AccountCallMedia(const AccountCallMedia&) = delete;
    AccountCallMedia& operator=(const AccountCallMedia&) = delete;

    CallDevicePreferences& devicePreferences();
    CallHoldController& hold();

private:
    std::unique_ptr<CallDevicePreferences> _devicePreferences;
    std::unique_ptr<CallHoldController> _hold;
};

// The session's call media objects, made on the first call.
AccountCallMedia& accountCallMediaOf(AccountSession& session);
// The window's account's; nullptr while signed out.
AccountCallMedia* callMediaOf(StateContainer& container);

} // namespace tolvik
