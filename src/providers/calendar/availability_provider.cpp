#include "providers/calendar/availability_provider.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

AvailabilityNotifier::AvailabilityNotifier(AvailabilityQuery query, AvailabilityReader read)
    : StateNotifier<AvailabilityState>(AvailabilityState{})
    , _query(std::move(query))
    , _read(std::move(read))
{
}

void AvailabilityNotifier::refresh()
{
    spawn(load(), "availability");
}

QCoro::Task<void> AvailabilityNotifier::load()
{
    QPointer<AvailabilityNotifier> self(this);
    AvailabilityState loading = state();
    loading.loading = true;
    loading.error.reset();
    setState(loading);
    AvailabilityState next = state();
    next.loading = false;
    try {
        if (!_read)
            throw std::runtime_error("User not authenticated");
        Availability answer = co_await _read(_query);
        next.availability = std::move(answer);
    } catch (const ScheduledCallError& error) {
        next.error = error.text();
    } catch (const std::exception& error) {
        next.error = QString::fromUtf8(error.what());
    }
    if (self && !self->isDisposed())
        self->setState(std::move(next));
}

const Provider<ValueNotifier<std::shared_ptr<const AvailabilityReader>>> availabilityReaderProvider{
    "availabilityReaderProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        AvailabilityReader read;
        if (session && !session->userId().isEmpty()) {
            const ScheduledCallService* service = &ScheduledCallService::of(*session);
            read = [service](AvailabilityQuery query) { return service->getAvailability(std::move(query)); };
        }
        return std::make_unique<ValueNotifier<std::shared_ptr<const AvailabilityReader>>>(
            std::make_shared<const AvailabilityReader>(std::move(read)));
    }};

const FamilyProvider<AvailabilityNotifier, AvailabilityQuery> availabilityProvider{
    "availabilityProvider",
    [](StateContainer& container, const AvailabilityQuery& query) {
        auto holder = std::make_unique<AvailabilityNotifier>(query, *container.read(availabilityReaderProvider).state());
        holder->refresh();
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
