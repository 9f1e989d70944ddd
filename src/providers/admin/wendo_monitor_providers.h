#pragma once

#include "models/admin/wendo_monitor_records.h"
#include "providers/session/session_services.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "providers/state/team_load_state.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSlots;
class StateContainer;
class WendoMonitorService;

// One monitor figure loaded from the backend. A refresh loads again while the
// earlier value stays shown; after the account's data was dropped it waits,
// empty, until a screen asks for it again.
template <typename T>
class WendoLoadNotifier : public TeamLoadNotifier<T>
{
public:
    using Load = std::function<QCoro::Task<T>()>;

    explicit WendoLoadNotifier(Load load) : _load(std::move(load)) {}

    // The provider's invalidation: fetch again, keeping what is shown.
    void refresh() override
    {
        _idle = false;
        this->reload();
    }
    // Loads when nothing was asked for since the data was dropped.
    void ensureLoaded()
    {
        if (_idle)
            refresh();
    }
    // A source changed: fetch again unless waiting.
    void sourceChanged()
    {
        if (!_idle)
            this->reload();
    }
    void drop()
    {
        this->clear();
        _idle = true;
    }
    bool isIdle() const { return _idle; }

protected:
    QCoro::Task<T> load() override { return _load(); }

private:
    Load _load;
    bool _idle = true;
};

using WendoSummaryNotifier = WendoLoadNotifier<WendoSummary>;
using WendoByModelNotifier = WendoLoadNotifier<QList<ByModelRow>>;
using WendoRunsNotifier = WendoLoadNotifier<QList<WendoRun>>;
using WendoRunDetailNotifier = WendoLoadNotifier<WendoRun>;
using WendoUserUsageNotifier = WendoLoadNotifier<UserUsage>;
using WendoGlobalLimitNotifier = WendoLoadNotifier<GlobalLimit>;

// Drops the window's monitor data, window, filter and opened run when the
// account signs out or another takes its place (the AI settings account slot),
// so the next administrator never sees the previous one's runs and spend.
class WendoMonitorAccountReset final : public StateNotifier<int>
{
public:
    // `slots` none: AccountSlots::instance().
    WendoMonitorAccountReset(StateContainer& container, AccountSlots* slots = nullptr);
    ~WendoMonitorAccountReset() override;

    void resetNow();

private:
    void onDispose() override;

    QPointer<StateContainer> _container;
    std::function<void()> _remove;
};

// The process service unless a test or gallery gives another.
extern const Provider<AccountServiceNotifier<WendoMonitorService>> wendoMonitorServiceProvider;
extern const Provider<WendoMonitorAccountReset> wendoMonitorAccountResetProvider;
// The window in days; 7 at first.
extern const Provider<ValueNotifier<int>> wendoWindowProvider;
// The run status filter; none for every status.
extern const Provider<ValueNotifier<std::optional<QString>>> wendoStatusFilterProvider;
// The id of the run whose detail is open.
extern const Provider<ValueNotifier<std::optional<QString>>> wendoExpandedRunProvider;
extern const Provider<WendoSummaryNotifier> wendoSummaryProvider;
extern const Provider<WendoByModelNotifier> wendoByModelProvider;
extern const Provider<WendoRunsNotifier> wendoRunsProvider;
// Per run id; dropped when nothing watches it.
extern const FamilyProvider<WendoRunDetailNotifier, QString> wendoRunDetailProvider;
extern const Provider<WendoUserUsageNotifier> wendoUserUsageProvider;
extern const Provider<WendoGlobalLimitNotifier> wendoGlobalLimitProvider;

// Saves a user's cap override, then has the users' usage loaded again; throws what the save threw
// (nothing is loaded then).
[[nodiscard]] QCoro::Task<void> setWendoUserCap(StateContainer& state, QString userId, double cap);
// Saves the global limit, then has it loaded again; throws as above.
[[nodiscard]] QCoro::Task<void> setWendoGlobalLimit(StateContainer& state, qint64 cap);

} // namespace tolvik
