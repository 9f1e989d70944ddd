#include "services/teams/team_event_feed.h"

#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"

namespace tolvik {

TeamEventFeed::TeamEventFeed(ChatInboxRouter& router, ChatGateway& gateway,
                             std::function<std::optional<QString>()> userId)
    : _router(&router)
    , _gateway(&gateway)
    , _userId(std::move(userId))
{
    _fromRouter = QObject::connect(&router, &ChatInboxRouter::teams, &router,
                                   [this](const InboxEvent& event) { publish(TeamEvent{event.kind, event.data}); });
}

TeamEventFeed::~TeamEventFeed()
{
    QObject::disconnect(_fromRouter);
}

TeamEventFeed::Remover TeamEventFeed::listenTeamEvents(std::function<void(const TeamEvent&)> handler)
{
    // The router's own inbox is the feed's user's: another user's id would be no inbox of ours.
    if (_router && _userId) {
        if (const std::optional<QString> userId = _userId(); userId && !userId->isEmpty())
            _router->start(*userId);
    }
    const int id = ++_next;
    _handlers.emplace(id, std::move(handler));
    return [this, id] { _handlers.erase(id); };
}

TeamEventFeed::Remover TeamEventFeed::onReconnect(std::function<void()> hook)
{
    if (_gateway)
        return _gateway->onReconnect(std::move(hook));
    const int id = ++_next;
    _hooks.emplace(id, std::move(hook));
    return [this, id] { _hooks.erase(id); };
}

void TeamEventFeed::publish(const TeamEvent& event)
{
    // A handler may remove itself or others while running.
    const auto handlers = _handlers;
    for (const auto& [id, handler] : handlers) {
        if (_handlers.count(id))
            handler(event);
    }
}

void TeamEventFeed::announceReconnect()
{
    const auto hooks = _hooks;
    for (const auto& [id, hook] : hooks) {
        if (_hooks.count(id))
            hook();
    }
}

} // namespace tolvik
