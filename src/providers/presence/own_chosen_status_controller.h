#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "models/user/chosen_status.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvik {

class PresenceApi;

// The signed-in user's chosen status (none = online). A change shows at once
// and is stored on the backend; a failed store puts the previous status back
// and rethrows.
class OwnChosenStatusController final : public StateNotifier<std::optional<ChosenStatus>>
{
public:
    // `api` null: signed out; a change is refused ("Not signed in.").
    explicit OwnChosenStatusController(PresenceApi* api);

    // The own presence record changed: its chosen status wins (absent record: no change).
    void followRecord(bool hasRecord, std::optional<ChosenStatus> chosen);

    [[nodiscard]] QCoro::Task<void> setStatus(std::optional<ChosenStatus> status);

private:
    PresenceApi* _api;
};

// Follows the chosen status of the own presence (presence_providers.cpp).
extern const Provider<OwnChosenStatusController> ownChosenStatusProvider;

} // namespace tolvik
