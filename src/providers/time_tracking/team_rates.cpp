#include "providers/time_tracking/team_rates.h"

#include "providers/state/state_container.h"
#include "providers/time_tracking/time_entries_service_provider.h"
#include "providers/wallet/wallet_failures.h"

#include <stdexcept>

namespace tolvik {

QCoro::Task<std::optional<QString>> saveHourlyRate(StateContainer& state, QString teamId, QString userId, double hourlyRate)
{
    const TimeEntriesService* service = state.read(timeEntriesServiceProvider).state();
    std::exception_ptr failure;
    try {
        if (!service)
            throw std::runtime_error("signed out");
        co_await service->setRate(teamId, userId, hourlyRate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return rateSaveFailure(failure);
    co_return std::nullopt;
}

} // namespace tolvik
