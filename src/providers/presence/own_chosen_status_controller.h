#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "models/user/chosen_status.h"
#include "models/user/own_status_choice.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvik {

class PresenceApi;

// The signed-in user's chosen status (none = online). A change shows at once
// and is stored on the backend; a failed store puts the previous status back
// and rethrows.
class OwnChosenStatusController final : public StateNotifier<std::optional<ChosenStatus>>, public OwnStatusChoice
{
public:
    // `api` null: signed out; a change is refused ("Not signed in.").
    explicit OwnChosenStatusController(PresenceApi* api);

    // The own presence record changed: its chosen status wins (absent record: no change).
    void followRecord(bool hasRecord, std::optional<ChosenStatus> chosen);

    [[nodiscard]] QCoro::Task<void> setStatus(std::optional<ChosenStatus> status);

    std::optional<ChosenStatus> chosenStatus() const override { return state(); }
    QMetaObject::Connection onChosenStatusChange(QObject* receiver, std::function<void()> changed) override
    {
        return QObject::connect(this, &StateNotifierBase::changed, receiver, std::move(changed));
    }
    [[nodiscard]] QCoro::Task<void> chooseStatus(std::optional<ChosenStatus> status) override
    {
        return setStatus(status);
    }
    QObject* lifetime() override { return this; }

private:
    PresenceApi* _api;
};

// Follows the chosen status of the own presence (presence_providers.cpp).
extern const Provider<OwnChosenStatusController> ownChosenStatusProvider;

} // namespace tolvik
