#pragma once

#include "models/processes/process_records.h"
#include "providers/processes/process_notifiers.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ProcessEventsService;
class ProcessService;
class StateContainer;

// Holds one start of the process signals for a user and releases it when
// disposed; the empty user id hears nothing.
class ProcessSignalsHolder final : public StateNotifier<bool>
{
public:
    ProcessSignalsHolder(ProcessEventsService* events, const QString& userId);
    ~ProcessSignalsHolder() override;

    ProcessSignalSource source() const;

private:
    void onDispose() override;

    QPointer<ProcessEventsService> _events;
    std::function<void()> _release;
};

// The gateway's open hook as a provider value; equal only to itself.
struct ProcessGatewayOpen
{
    std::shared_ptr<const GatewayConnectHook> hook;

    static ProcessGatewayOpen of(GatewayConnectHook hook)
    {
        return {std::make_shared<const GatewayConnectHook>(std::move(hook))};
    }
    bool operator==(const ProcessGatewayOpen&) const = default;
};

extern const Provider<ValueNotifier<ProcessService*>> processServiceProvider;
extern const Provider<ValueNotifier<ProcessEventsService*>> processEventsServiceProvider;
// The gateway's open hook; replaceable so tests fire openings by hand.
extern const Provider<ValueNotifier<ProcessGatewayOpen>> processGatewayOpenProvider;
// Keyed by the signed-in user's id ("" without one); dropped with its last holder.
extern const FamilyProvider<ProcessSignalsHolder, QString> processSignalsProvider;
// Both dropped when unwatched and rebuilt when the signed-in user changes.
extern const FamilyProvider<ProcessDetailNotifier, QString> processDetailProvider;
extern const FamilyProvider<ProcessesForWorkNotifier, ProcessWork> processesForWorkProvider;

// What the automation screens look up about processes.
struct ProcessLookups
{
    std::function<QCoro::Task<ProcessPage>(std::optional<QString> cursor, QString query, std::optional<QString> teamId)>
        list;
    // None: no such process.
    std::function<QCoro::Task<std::optional<ProcessDocument>>(QString processId)> get;
};

// Over `service`, which must outlive every call made through them.
ProcessLookups processLookupsOf(ProcessService& service);
// Over the window's account's process service now; none signed out.
std::optional<ProcessLookups> windowProcessLookups(StateContainer& state);

} // namespace tolvik
