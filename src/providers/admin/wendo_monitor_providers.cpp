#include "providers/admin/wendo_monitor_providers.h"

#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/admin/wendo_monitor_service.h"
#include "services/session/session_dio_tokens.h"

#include <QObject>

namespace tolvik {

namespace {

WendoMonitorService& wendoServiceOf(StateContainer& container)
{
    return *container.read(wendoMonitorServiceProvider).state();
}

// The service and the values a load needs, read when it starts; the
// coroutines below take them by value.
QCoro::Task<WendoSummary> wendoLoadSummary(WendoMonitorService* service, int days)
{
    auto asking = service->getSummary(days);
    co_return co_await std::move(asking);
}

QCoro::Task<QList<ByModelRow>> wendoLoadByModel(WendoMonitorService* service, int days)
{
    auto asking = service->getByModel(days);
    co_return co_await std::move(asking);
}

QCoro::Task<QList<WendoRun>> wendoLoadRuns(WendoMonitorService* service, std::optional<QString> status, int days)
{
    auto asking = service->getRuns(std::move(status), days);
    co_return co_await std::move(asking);
}

QCoro::Task<WendoRun> wendoLoadRunDetail(WendoMonitorService* service, QString runId)
{
    auto asking = service->getRunDetail(std::move(runId));
    co_return co_await std::move(asking);
}

QCoro::Task<UserUsage> wendoLoadUserUsage(WendoMonitorService* service)
{
    auto asking = service->getUserUsage();
    co_return co_await std::move(asking);
}

QCoro::Task<GlobalLimit> wendoLoadGlobalLimit(WendoMonitorService* service)
{
    auto asking = service->getGlobalLimit();
    co_return co_await std::move(asking);
}

// A holder that loads at once and again whenever one of `sources` changes.
template <typename N>
std::unique_ptr<N> wendoLoaderOf(StateContainer& container, typename N::Load load,
                                 std::initializer_list<StateNotifierBase*> sources)
{
    container.read(wendoMonitorAccountResetProvider);
    auto holder = std::make_unique<N>(std::move(load));
    N* raw = holder.get();
    for (StateNotifierBase* source : sources)
        QObject::connect(source, &StateNotifierBase::changed, raw, [raw] { raw->sourceChanged(); });
    raw->refresh();
    return holder;
}

template <typename N>
void wendoDropIfHeld(StateContainer& container, const Provider<N>& provider)
{
    if (container.contains(provider))
        container.read(provider).drop();
}

} // namespace

WendoMonitorAccountReset::WendoMonitorAccountReset(StateContainer& container, AccountSlots* slots)
    : StateNotifier(0), _container(&container)
{
    QPointer<WendoMonitorAccountReset> self(this);
    AccountSlots& target = slots ? *slots : AccountSlots::instance();
    _remove = target.add(AccountSlot::AiSettingsClear, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self && !self->isDisposed())
            self->resetNow();
        co_return;
    });
}

WendoMonitorAccountReset::~WendoMonitorAccountReset()
{
    if (!isDisposed())
        dispose();
}

void WendoMonitorAccountReset::onDispose()
{
    if (auto remove = std::exchange(_remove, nullptr))
        remove();
}

void WendoMonitorAccountReset::resetNow()
{
    if (!_container)
        return;
    StateContainer& container = *_container;
    // The data first, so putting the window back fetches nothing.
    wendoDropIfHeld(container, wendoSummaryProvider);
    wendoDropIfHeld(container, wendoByModelProvider);
    wendoDropIfHeld(container, wendoRunsProvider);
    wendoDropIfHeld(container, wendoUserUsageProvider);
    wendoDropIfHeld(container, wendoGlobalLimitProvider);
    if (container.contains(wendoExpandedRunProvider))
        container.read(wendoExpandedRunProvider).setState(std::nullopt);
    if (container.contains(wendoStatusFilterProvider))
        container.read(wendoStatusFilterProvider).setState(std::nullopt);
    if (container.contains(wendoWindowProvider))
        container.read(wendoWindowProvider).setState(7);
    setState(state() + 1);
}

const Provider<AccountServiceNotifier<WendoMonitorService>> wendoMonitorServiceProvider{
    "wendoMonitorServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<WendoMonitorService>(
            container, [](AccountSession* session) {
                return std::make_unique<WendoMonitorService>(session ? sessionDioTokens(session->credentials())
                                                                     : DioTokens::none());
            });
    }};

const Provider<WendoMonitorAccountReset> wendoMonitorAccountResetProvider{
    "wendoMonitorAccountResetProvider",
    [](StateContainer& container) { return std::make_unique<WendoMonitorAccountReset>(container); }};

const Provider<ValueNotifier<int>> wendoWindowProvider{"wendoWindowProvider", [](StateContainer& container) {
    container.read(wendoMonitorAccountResetProvider);
    return std::make_unique<ValueNotifier<int>>(7);
}};

const Provider<ValueNotifier<std::optional<QString>>> wendoStatusFilterProvider{
    "wendoStatusFilterProvider", [](StateContainer& container) {
        container.read(wendoMonitorAccountResetProvider);
        return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt);
    }};

const Provider<ValueNotifier<std::optional<QString>>> wendoExpandedRunProvider{
    "wendoExpandedRunProvider", [](StateContainer& container) {
        container.read(wendoMonitorAccountResetProvider);
        return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt);
    }};

const Provider<WendoSummaryNotifier> wendoSummaryProvider{"wendoSummaryProvider", [](StateContainer& container) {
    auto& window = container.read(wendoWindowProvider);
    QPointer<StateContainer> owner(&container);
    QPointer<ValueNotifier<int>> days(&window);
    return wendoLoaderOf<WendoSummaryNotifier>(
        container,
        [owner, days]() {
            return wendoLoadSummary(&wendoServiceOf(*owner), days ? days->state() : 7);
        },
        {&window});
}};

const Provider<WendoByModelNotifier> wendoByModelProvider{"wendoByModelProvider", [](StateContainer& container) {
    auto& window = container.read(wendoWindowProvider);
    QPointer<StateContainer> owner(&container);
    QPointer<ValueNotifier<int>> days(&window);
    return wendoLoaderOf<WendoByModelNotifier>(
        container,
        [owner, days]() {
            return wendoLoadByModel(&wendoServiceOf(*owner), days ? days->state() : 7);
        },
        {&window});
}};

const Provider<WendoRunsNotifier> wendoRunsProvider{"wendoRunsProvider", [](StateContainer& container) {
    auto& window = container.read(wendoWindowProvider);
    auto& filter = container.read(wendoStatusFilterProvider);
    QPointer<StateContainer> owner(&container);
    QPointer<ValueNotifier<int>> days(&window);
    QPointer<ValueNotifier<std::optional<QString>>> status(&filter);
    return wendoLoaderOf<WendoRunsNotifier>(
        container,
        [owner, days, status]() {
            return wendoLoadRuns(&wendoServiceOf(*owner), status ? status->state() : std::nullopt,
                                 days ? days->state() : 7);
        },
        {&window, &filter});
}};

const FamilyProvider<WendoRunDetailNotifier, QString> wendoRunDetailProvider{
    "wendoRunDetailProvider",
    [](StateContainer& container, const QString& runId) {
        QPointer<StateContainer> owner(&container);
        return wendoLoaderOf<WendoRunDetailNotifier>(
            container, [owner, runId]() { return wendoLoadRunDetail(&wendoServiceOf(*owner), runId); }, {});
    },
    FamilyOptions{.autoDispose = true}};

const Provider<WendoUserUsageNotifier> wendoUserUsageProvider{"wendoUserUsageProvider", [](StateContainer& container) {
    QPointer<StateContainer> owner(&container);
    return wendoLoaderOf<WendoUserUsageNotifier>(
        container, [owner]() { return wendoLoadUserUsage(&wendoServiceOf(*owner)); }, {});
}};

const Provider<WendoGlobalLimitNotifier> wendoGlobalLimitProvider{
    "wendoGlobalLimitProvider", [](StateContainer& container) {
        QPointer<StateContainer> owner(&container);
        return wendoLoaderOf<WendoGlobalLimitNotifier>(
            container, [owner]() { return wendoLoadGlobalLimit(&wendoServiceOf(*owner)); }, {});
    }};

QCoro::Task<void> setWendoUserCap(StateContainer& state, QString userId, double cap)
{
    QPointer<StateContainer> guard(&state);
    co_await state.read(wendoMonitorServiceProvider).state()->setUserCapOverride(std::move(userId), cap);
    if (guard)
        guard->read(wendoUserUsageProvider).refresh();
}

QCoro::Task<void> setWendoGlobalLimit(StateContainer& state, qint64 cap)
{
    QPointer<StateContainer> guard(&state);
    co_await state.read(wendoMonitorServiceProvider).state()->setGlobalLimit(cap);
    if (guard)
        guard->read(wendoGlobalLimitProvider).refresh();
}

} // namespace tolvik
