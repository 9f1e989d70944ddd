#include "providers/time_tracking/time_entries_service_provider.h"

namespace tolvik {

const Provider<AccountServiceNotifier<TimeEntriesService>> timeEntriesServiceProvider{
    "timeEntriesServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<TimeEntriesService>(
            container, [](AccountSession& session) -> TimeEntriesService& { return TimeEntriesService::of(session); },
            [] { return std::make_unique<TimeEntriesService>(BackendJsonClient::signedOut(QStringLiteral("/api/v1"),
                                                                                        TimeEntriesService::kReceiveTimeoutMs)); });
    }};

} // namespace tolvik
