#include "providers/calendar/availability_provider.h"

#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <stdexcept>

namespace tolvik {

AvailabilityCacheNotifier::AvailabilityCacheNotifier(ChatInboxRouter* inbox)
    : StateNotifier<AvailabilityCacheState>(AvailabilityCacheState{})
{
    if (!inbox)
        return;
    _connections.append(QObject::connect(inbox, &ChatInboxRouter::meetings, this, [this](const InboxEvent& event) {
        if (event.kind == QLatin1String("meetings.meeting"))
            clear();
    }));
    _connections.append(QObject::connect(inbox, &ChatInboxRouter::calendar, this, [this](const InboxEvent& event) {
        if (event.kind == QLatin1String("calendar.changed"))
            clear();
    }));
}

AvailabilityCacheNotifier::~AvailabilityCacheNotifier()
{
    onDispose();
}

void AvailabilityCacheNotifier::onDispose()
{
    for (const QMetaObject::Connection& connection : std::as_const(_connections))
        QObject::disconnect(connection);
    _connections.clear();
}

std::optional<AvailabilityCacheEntry> AvailabilityCacheNotifier::entry(const QString& key) const
{
    const auto it = heldState().entries.constFind(key);
    if (it == heldState().entries.constEnd())
        return std::nullopt;
    return *it;
}

void AvailabilityCacheNotifier::store(const QString& key, Availability answer, Instant at)
{
    if (isDisposed())
        return;
    editState([&](AvailabilityCacheState& state) {
        state.entries.insert(key, AvailabilityCacheEntry{std::move(answer), at});
        return true;
    });
}

void AvailabilityCacheNotifier::clear()
{
    if (isDisposed())
        return;
    editState([](AvailabilityCacheState& state) {
        if (state.entries.isEmpty())
            return false;
        state.entries.clear();
        return true;
    });
}

namespace {

AvailabilityState availabilityInitialState(const AvailabilityQuery& query, AvailabilityCacheNotifier* cache,
                                           const Clock* clock)
{
    AvailabilityState state;
    state.loading = true;
    if (!cache)
        return state;
    const std::optional<AvailabilityCacheEntry> entry = cache->entry(query.cacheKey());
    if (!entry)
        return state;
    state.availability = entry->answer;
    // An entry of the future (a clock set back) is not fresh.
    const qint64 age = clock ? clock->now().microsSince(entry->at) : AvailabilityCacheNotifier::kFreshMicros;
    state.loading = age < 0 || age >= AvailabilityCacheNotifier::kFreshMicros;
    return state;
}

} // namespace

AvailabilityNotifier::AvailabilityNotifier(AvailabilityQuery query, AvailabilityReader read,
                                           AvailabilityCacheNotifier* cache, const Clock* clock)
    : StateNotifier<AvailabilityState>(availabilityInitialState(query, cache, clock))
    , _query(std::move(query))
    , _read(std::move(read))
    , _cache(cache)
    , _clock(clock)
    , _startsLoading(heldState().loading)
{
}

void AvailabilityNotifier::refresh()
{
    spawn(load(), "availability");
}

QCoro::Task<void> AvailabilityNotifier::load()
{
    QPointer<AvailabilityNotifier> self(this);
    if (!state().loading || state().error) {
        AvailabilityState loading = state();
        loading.loading = true;
        loading.error.reset();
        setState(loading);
    }
    // Copies: the holder may be gone when the answer lands, the cache write still happens.
    const AvailabilityQuery query = _query;
    const QPointer<AvailabilityCacheNotifier> cache = _cache;
    const Clock* clock = _clock;
    std::optional<Availability> answer;
    std::optional<QString> error;
    try {
        if (!_read)
            throw std::runtime_error("User not authenticated");
        answer = co_await _read(query);
    } catch (const CommandRefusal& failure) {
        error = failure.text();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (answer && cache && clock)
        cache->store(query.cacheKey(), *answer, clock->now());
    if (!self || self->isDisposed())
        co_return;
    AvailabilityState next = self->state();
    next.loading = false;
    next.error = error;
    if (answer)
        next.availability = std::move(answer);
    self->setState(std::move(next));
}

namespace {

const Clock* availabilityClockOf(StateContainer& container)
{
    if (ProcessContext* process = container.process())
        return &process->clock;
    AccountSession* session = sessionOf(container);
    return session ? &session->process().clock : nullptr;
}

std::unique_ptr<AvailabilityCacheNotifier> makeAvailabilityCache(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    const bool signedIn = session && !session->userId().isEmpty();
    auto cache = std::make_unique<AvailabilityCacheNotifier>(signedIn ? &session->inboxRouter() : nullptr);
    // Another user gets a new, empty map.
    QPointer<StateContainer> owner(&container);
    QObject::connect(&container.read(signedInUserIdProvider), &StateNotifierBase::changed, cache.get(), [owner] {
        if (owner)
            owner->invalidate(availabilityCacheProvider);
    }, Qt::QueuedConnection);
    return cache;
}

} // namespace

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

const Provider<AvailabilityCacheNotifier> availabilityCacheProvider{"availabilityCacheProvider", makeAvailabilityCache};

const FamilyProvider<AvailabilityNotifier, AvailabilityQuery> availabilityProvider{
    "availabilityProvider",
    [](StateContainer& container, const AvailabilityQuery& query) {
        // The cache is read, not watched: emptying it leaves open views as they are.
        AvailabilityCacheNotifier* cache = &container.read(availabilityCacheProvider);
        auto holder = std::make_unique<AvailabilityNotifier>(
            query, *container.read(availabilityReaderProvider).state(), cache, availabilityClockOf(container));
        if (holder->startsLoading())
            holder->refresh();
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
