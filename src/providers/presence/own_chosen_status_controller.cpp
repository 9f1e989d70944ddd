#include "providers/presence/own_chosen_status_controller.h"

#include "services/presence/presence_api.h"

#include <QPointer>

namespace tolvik {

OwnChosenStatusController::OwnChosenStatusController(PresenceApi* api)
    : StateNotifier(std::nullopt), _api(api)
{
}

void OwnChosenStatusController::followRecord(bool hasRecord, std::optional<ChosenStatus> chosen)
{
    if (hasRecord)
        setState(chosen);
}

QCoro::Task<void> OwnChosenStatusController::setStatus(std::optional<ChosenStatus> status)
{
    PresenceApi* api = _api;
    if (!api)
        throw PresenceApiException(QStringLiteral("Not signed in."));
    const std::optional<ChosenStatus> previous = state();
    setState(status);
    QPointer<OwnChosenStatusController> self(this);
    try {
        co_await api->setChosenStatus(status);
    } catch (...) {
        if (self && !self->isDisposed())
            self->setState(previous);
        throw;
    }
}

} // namespace tolvik
