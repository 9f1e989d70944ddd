#include "providers/navigation/layout_upkeep.h"

#include "providers/session/account_session_provider.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/generative_ai/generative_ai_service.h"
#include "services/session/account_session.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <utility>

namespace tolvik {

AiCapState aiCapFromUsage(const Json& usage)
{
    AiCapState state;
    if (!usage.is_object())
        return state;
    const auto paused = usage.find("ai_paused");
    const auto reached = usage.find("monthly_cap_reached");
    if (paused != usage.end() && paused->is_boolean())
        state.capped = paused->get<bool>();
    else if (reached != usage.end() && reached->is_boolean())
        state.capped = reached->get<bool>();
    const auto message = usage.find("cap_message");
    if (message != usage.end() && message->is_string())
        state.message = message->get<QString>();
    return state;
}

bool isAiCapNotification(const QString& kind, const Json& data)
{
    if (kind != QLatin1String("notifications.created") || !data.is_object())
        return false;
    const auto type = data.find("notification_type");
    if (type == data.end() || !type->is_string())
        return false;
    const std::string t = type->get<std::string>();
    return t == "ai_cap_updated" || t == "ai_cap_reached" || t == "global_ai_paused";
}

void followAiCap(AiCapNotifier& cap, GenerativeAiService& service)
{
    QObject::connect(&cap, &StateNotifierBase::changed, &cap,
                     [&cap, &service] { service.setCapped(cap.state().capped); });
    service.setCapped(cap.state().capped);
}

std::unique_ptr<AiCapNotifier> makeAiCapNotifier(StateContainer& container)
{
    auto cap = std::make_unique<AiCapNotifier>();
    // The cap is the account's: rebuilt over the next account's service.
    if (AccountSession* session = sessionOf(container))
        followAiCap(*cap, GenerativeAiService::of(*session));
    return cap;
}

LayoutUpkeep::LayoutUpkeep(Hooks hooks, AiCapNotifier& aiCap, QObject* parent)
    : QObject(parent), _hooks(std::move(hooks)), _aiCap(&aiCap)
{
}

LayoutUpkeep::~LayoutUpkeep()
{
    _alive.invalidate();
    if (_stopGateway)
        _stopGateway();
}

void LayoutUpkeep::connectivityChanged(bool online)
{
    const bool cameBack = _online.has_value() && !*_online && online;
    _online = online;
    if (cameBack && _hooks.drainPendingUploads)
        _hooks.drainPendingUploads();
    if (cameBack && _hooks.replayOnReconnect)
        _hooks.replayOnReconnect();
}

void LayoutUpkeep::notificationEvent(const QString& kind, const Json& data)
{
    if (isAiCapNotification(kind, data))
        refreshAiCap();
}

void LayoutUpkeep::listenTo(ChatInboxRouter& router)
{
    for (const QMetaObject::Connection& feed : std::as_const(_routerFeeds))
        disconnect(feed);
    _routerFeeds = {connect(&router, &ChatInboxRouter::notifications, this,
                            [this](const InboxEvent& event) { notificationEvent(event.kind, event.data); }),
                    connect(&router, &ChatInboxRouter::aiCap, this, [this](const InboxEvent&) { refreshAiCap(); })};
}

void LayoutUpkeep::followAccount(AccountSession* session, AiCapNotifier& aiCap)
{
    _aiCap = &aiCap;
    for (const QMetaObject::Connection& feed : std::as_const(_routerFeeds))
        disconnect(feed);
    _routerFeeds.clear();
    if (auto stop = std::exchange(_stopGateway, nullptr))
        stop();
    if (!session)
        return;
    listenTo(session->inboxRouter());
    listenTo(session->gateway());
}

void LayoutUpkeep::listenTo(ChatGateway& gateway)
{
    if (_stopGateway)
        _stopGateway();
    QPointer<LayoutUpkeep> self(this);
    auto stopOpen = gateway.onOpen([self] {
        if (self)
            self->refreshAiCap();
    });
    auto stopReconnect = gateway.onReconnect([self] {
        if (self && self->_hooks.replayOnGatewayReconnect)
            self->_hooks.replayOnGatewayReconnect();
    });
    _stopGateway = [stopOpen, stopReconnect] {
        stopOpen();
        stopReconnect();
    };
}

void LayoutUpkeep::refreshAiCap()
{
    if (!_hooks.fetchAiUsage)
        return;
    ++_refreshes;
    spawn(runRefresh(), "layout.aiCapRefresh");
}

QCoro::Task<void> LayoutUpkeep::runRefresh()
{
    const AliveGuard alive = _alive.guard();
    const std::function<QCoro::Task<Json>()> fetch = _hooks.fetchAiUsage;
    Json usage;
    try {
        auto pending = fetch();
        usage = co_await std::move(pending);
    } catch (...) {
        logCaughtFailure(logCategory("navigation"), "refreshing the AI usage cap", QtInfoMsg);
        co_return; // the last state stays
    }
    if (!alive.isAlive() || !_aiCap)
        co_return;
    const AiCapState next = aiCapFromUsage(usage);
    _aiCap->set(next.capped, next.message);
}

} // namespace tolvik
