#pragma once

#include "models/cycles/cycle.h"
#include "models/cycles/cycle_progress.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class StateContainer;

struct CyclesState
{
    // The workspace the list belongs to (none: no workspace).
    std::optional<QString> teamId;
    // None until first read for the workspace; empty without a workspace. A failed read keeps it.
    std::optional<QList<Cycle>> cycles;
    bool loading = false;
    // The last read's failure (the list is then the last good one); none once a read succeeds.
    std::optional<QString> error;
    // The last read got no answer (the backend is away); with no list, nothing is known yet.
    bool noAnswer = false;
    bool operator==(const CyclesState&) const = default;

    // Never read and the backend is away: neither empty nor a list to offer "New" on.
    bool notLoadedOffline() const { return !cycles && noAnswer; }
};

// The active workspace's cycles, read as the window's account when made, at each workspace change,
// at each reconnect of the account's gateway and at each reload (after a cycle is created, renamed
// or closed, and after the settings are saved).
class CyclesNotifier final : public StateNotifier<CyclesState>
{
public:
    explicit CyclesNotifier(StateContainer& container, GatewayConnectHook onReconnect = {});
    ~CyclesNotifier() override;
    // Holds `fixed` and never reads (galleries).
    CyclesNotifier(StateContainer& container, CyclesState fixed);

    [[nodiscard]] QCoro::Task<void> reload();
    // The list with the cycle's new name while its rename waits to be sent; the cycle as shown
    // (a bare one when the list does not hold it).
    Cycle showRenamed(const QString& cycleId, const QString& name);

protected:
    void onDispose() override;

private:
    StateContainer* _container;
    quint64 _generation = 0;
    bool _fixed = false;
    std::function<void()> _stopReconnects;
    // A read that failed in a way that may pass is read again while a view shows the list.
    std::unique_ptr<FailedReadRetry> _retry;
};

struct CycleSettingsState
{
    std::optional<QString> teamId;
    // None while not known, when the workspace has none, and without a workspace.
    std::optional<CycleSettings> settings;
    bool loading = false;
    std::optional<QString> error;
    bool operator==(const CycleSettingsState&) const = default;
};

// The active workspace's cycle settings, read like the cycles (a failed read that may pass is read
// again by itself while shown).
class CycleSettingsNotifier final : public StateNotifier<CycleSettingsState>
{
public:
    explicit CycleSettingsNotifier(StateContainer& container, GatewayConnectHook onReconnect = {});
    ~CycleSettingsNotifier() override;
    // Holds `fixed` and never reads (galleries).
    CycleSettingsNotifier(StateContainer& container, CycleSettingsState fixed);

    [[nodiscard]] QCoro::Task<void> reload();

protected:
    void onDispose() override;

private:
    StateContainer* _container;
    quint64 _generation = 0;
    bool _fixed = false;
    std::function<void()> _stopReconnects;
    std::unique_ptr<FailedReadRetry> _retry;
};

struct CycleReportState
{
    std::optional<CycleProgressReport> report;
    bool loading = false;
    std::optional<QString> error;
    bool operator==(const CycleReportState&) const = default;
};

// One cycle's progress report from the server, read when first asked for and at each reload, and
// again by itself while shown after a failed read that may pass.
class CycleReportNotifier final : public StateNotifier<CycleReportState>
{
public:
    CycleReportNotifier(StateContainer& container, QString cycleId);
    ~CycleReportNotifier() override;
    // Holds `fixed` and never reads (galleries).
    CycleReportNotifier(StateContainer& container, QString cycleId, CycleReportState fixed);

    [[nodiscard]] QCoro::Task<void> reload();

protected:
    void onDispose() override;

private:
    StateContainer* _container;
    QString _cycleId;
    quint64 _generation = 0;
    bool _fixed = false;
    std::unique_ptr<FailedReadRetry> _retry;
};

extern const Provider<CyclesNotifier> cyclesProvider;
extern const FamilyProvider<ComputedNotifier<std::optional<Cycle>>, QString> cycleByIdProvider;
// The first active cycle in the server's order.
extern const Computed<std::optional<Cycle>> activeCycleProvider;
extern const Provider<CycleSettingsNotifier> cycleSettingsProvider;
// Whether the workspace's settings say cycles are on; true while they are not known.
extern const Computed<bool> cyclesShownProvider;
// The settings' default estimate; 1.0 while they are not known.
extern const Computed<double> cycleDefaultEstimateHoursProvider;
extern const FamilyProvider<CycleReportNotifier, QString> cycleProgressReportProvider;
// A cycle just created whose title takes the focus when its detail opens.
extern const Provider<ValueNotifier<std::optional<QString>>> pendingCycleTitleFocusProvider;

// Reads the workspace's cycles again (the last list stays shown meanwhile).
void invalidateCycles(StateContainer& state);
// Reads the settings and the cycles again (after a save).
void invalidateCycleSettings(StateContainer& state);
// Reads the cycle's report again, or for the first time (each time its detail opens, after a
// rename or a close).
void refreshCycleProgressReport(StateContainer& state, const QString& cycleId);
// True once, for the cycle whose title was waiting for the focus; the wait is then over.
bool claimPendingCycleTitleFocus(StateContainer& state, const QString& cycleId);

// Creates the workspace's next cycle, reads the cycles again and marks its title for the focus.
// Throws the service's failures (CycleApiException's message is what a screen shows).
[[nodiscard]] QCoro::Task<Cycle> createWorkspaceCycle(StateContainer& state);
// Renames the cycle; the cycles and its report are read again. A rename that gets no answer
// waits in the account's write queue and shows in the list meanwhile.
[[nodiscard]] QCoro::Task<Cycle> renameCycle(StateContainer& state, QString cycleId, QString name);
// Closes the cycle; the cycles and its report are read again.
[[nodiscard]] QCoro::Task<CycleCloseResult> closeWorkspaceCycle(StateContainer& state, QString cycleId);

// Saves the workspace's settings (all eight values), then reads the settings and the cycles
// again. Throws the service's failures (CycleApiException's message is what a screen shows).
[[nodiscard]] QCoro::Task<void> saveCycleSettings(StateContainer& state, QString teamId, CycleSettings values);

// Moves the tasks out of `currentCycleId` (one removal per task, in order) and into `chosen`
// (one addition of them all); nothing for a pick of the cycle they are in. Stops at the first
// failure and puts the tasks already removed back into `currentCycleId` (one addition); the
// cycles are read again after a move. True when the whole move went through.
[[nodiscard]] QCoro::Task<bool> moveTasksToCycle(StateContainer& state, QStringList taskIds,
                                                 std::optional<QString> currentCycleId,
                                                 std::optional<QString> chosen);

// What a screen shows for a failed create, close or settings save: the cycle endpoints' own
// message for their refusal, else `fallback` (that failure is logged as `what`).
QString cycleFailureText(const std::exception_ptr& failure, const QString& fallback, const char* what);

namespace cycle_messages {
inline constexpr char moveFailed[] = "Failed to move to cycle";
inline constexpr qint64 moveFailedMs = 4000;
inline constexpr char loadFailed[] = "Couldn't load cycles.";
inline constexpr char retry[] = "Retry";
} // namespace cycle_messages

} // namespace tolvik
