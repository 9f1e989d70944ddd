#include "providers/processes/process_providers.h"

#include "providers/presence/presence_providers.h"
#include "providers/session/session_services.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/processes/process_events_service.h"
#include "services/processes/process_service.h"

#include <QPointer>

namespace tolvik {

ProcessSignalsHolder::ProcessSignalsHolder(ProcessEventsService* events, const QString& userId)
    : StateNotifier(false), _events(events)
{
    if (_events && !userId.isEmpty()) {
        _release = _events->start(userId);
        setState(true);
    }
}

ProcessSignalsHolder::~ProcessSignalsHolder()
{
    if (auto release = std::exchange(_release, nullptr))
        release();
}

void ProcessSignalsHolder::onDispose()
{
    if (auto release = std::exchange(_release, nullptr))
        release();
}

ProcessSignalSource ProcessSignalsHolder::source() const
{
    // Without a start the stream stays silent.
    QPointer<ProcessEventsService> events = _release ? _events : QPointer<ProcessEventsService>();
    return [events](std::function<void(ProcessSignal)> sink) -> std::function<void()> {
        if (!events)
            return [] {};
        auto connection = std::make_shared<QMetaObject::Connection>(QObject::connect(
            events.data(), &ProcessEventsService::signalled, events.data(),
            [sink = std::move(sink)](const ProcessSignal& signal) { sink(signal); }));
        return [connection] { QObject::disconnect(*connection); };
    };
}

const Provider<ValueNotifier<ProcessService*>> processServiceProvider{
    "processServiceProvider", [](StateContainer& container) {
        ProcessService* service = sessionServiceOf<ProcessService>(container, [](AccountSession& session) {
            Preferences* prefs = &session.process().preferences;
            return std::make_unique<ProcessService>(
                std::make_unique<BackendJsonClient>(session.credentials().currentToken),
                [prefs]() -> Preferences& { return *prefs; });
        });
        return std::make_unique<ValueNotifier<ProcessService*>>(service);
    }};

const Provider<ValueNotifier<ProcessEventsService*>> processEventsServiceProvider{
    "processEventsServiceProvider", [](StateContainer& container) {
        ProcessEventsService* events = sessionServiceOf<ProcessEventsService>(container, [](AccountSession& session) {
            ChatGateway* gateway = &session.gateway();
            return std::make_unique<ProcessEventsService>(
                [gateway](const QString& userId, ProcessEventsService::Handler handler) {
                    return gateway->listenInbox(userId, std::move(handler));
                });
        });
        return std::make_unique<ValueNotifier<ProcessEventsService*>>(events);
    }};

const Provider<ValueNotifier<ProcessGatewayOpen>> processGatewayOpenProvider{
    "processGatewayOpenProvider", [](StateContainer& container) {
        // The window's account's openings; signed out, none.
        AccountSession* session = sessionOf(container);
        return std::make_unique<ValueNotifier<ProcessGatewayOpen>>(ProcessGatewayOpen::of(
            session ? gatewayOpenings(session->gateway()) : gatewayNeverConnects()));
    }};

const FamilyProvider<ProcessSignalsHolder, QString> processSignalsProvider{
    "processSignalsProvider",
    [](StateContainer& container, const QString& userId) {
        return std::make_unique<ProcessSignalsHolder>(container.read(processEventsServiceProvider).state(), userId);
    },
    FamilyOptions{.autoDispose = true}};

namespace {

// A holder of another user is dropped and built again for the new one.
template <typename Member>
void processProvidersRebuildOnUser(StateContainer& container, QObject* holder, Member member)
{
    auto& userId = container.read(ownUserIdProvider);
    QPointer<StateContainer> owner(&container);
    QObject::connect(&userId, &StateNotifierBase::changed, holder, [owner, member] {
        if (owner)
            owner->invalidate(member);
    }, Qt::QueuedConnection);
}

} // namespace

const FamilyProvider<ProcessDetailNotifier, QString> processDetailProvider{
    "processDetailProvider",
    [](StateContainer& container, const QString& processId) {
        const QString userId = container.read(ownUserIdProvider).state().value_or(QString());
        ProcessService* service = container.read(processServiceProvider).state();
        ProcessSignalSource signals = container.read(processSignalsProvider(userId)).source();
        const ProcessGatewayOpen open = container.read(processGatewayOpenProvider).state();
        GatewayConnectHook onOpen = open.hook ? *open.hook : GatewayConnectHook();
        auto holder = std::make_unique<ProcessDetailNotifier>(processId, service, std::move(signals), std::move(onOpen));
        processProvidersRebuildOnUser(container, holder.get(), processDetailProvider(processId));
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ProcessesForWorkNotifier, ProcessWork> processesForWorkProvider{
    "processesForWorkProvider",
    [](StateContainer& container, const ProcessWork& work) {
        const QString userId = container.read(ownUserIdProvider).state().value_or(QString());
        ProcessService* service = container.read(processServiceProvider).state();
        ProcessSignalSource signals = container.read(processSignalsProvider(userId)).source();
        const ProcessGatewayOpen open = container.read(processGatewayOpenProvider).state();
        GatewayConnectHook onOpen = open.hook ? *open.hook : GatewayConnectHook();
        auto holder = std::make_unique<ProcessesForWorkNotifier>(work, userId, service, std::move(signals),
                                                                 std::move(onOpen));
        processProvidersRebuildOnUser(container, holder.get(), processesForWorkProvider(work));
        return holder;
    },
    FamilyOptions{.autoDispose = true}};

ProcessLookups processLookupsOf(ProcessService& service)
{
    ProcessService* processes = &service;
    ProcessLookups lookups;
    lookups.list = [processes](std::optional<QString> cursor, QString query, std::optional<QString> teamId) {
        return processes->list(std::move(cursor), std::move(query), std::move(teamId));
    };
    lookups.get = [processes](QString processId) { return processes->get(std::move(processId)); };
    return lookups;
}

std::optional<ProcessLookups> windowProcessLookups(StateContainer& state)
{
    ProcessService* service = state.read(processServiceProvider).state();
    if (!service)
        return std::nullopt;
    return processLookupsOf(*service);
}

} // namespace tolvik
