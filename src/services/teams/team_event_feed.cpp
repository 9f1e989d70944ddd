#include "services/teams/team_event_feed.h"

#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"

#include <memory>

namespace tolvik {

namespace {

TeamEventFeed* gTeamEventFeedOverride = nullptr;

} // namespace

TeamEventFeed& TeamEventFeed::instance()
{
    if (gTeamEventFeedOverride)
        return *gTeamEventFeedOverride;
    static TeamEventFeed* feed = [] {
        auto* process = new TeamEventFeed(true);
        QObject::connect(&ChatInboxRouter::instance(), &ChatInboxRouter::teams, &ChatInboxRouter::instance(),
                         [process](const InboxEvent& event) { process->publish(TeamEvent{event.kind, event.data}); });
        return process;
    }();
    return *feed;
}

void TeamEventFeed::setInstanceForTesting(TeamEventFeed* feed)
{
    gTeamEventFeedOverride = feed;
}

TeamEventFeed::Remover TeamEventFeed::listenTeamEvents(std::function<void(const TeamEvent&)> handler)
{
    if (_useGateway)
        ChatInboxRouter::instance().startForCurrentUser();
    const int id = ++_next;
    _handlers.emplace(id, std::move(handler));
    return [this, id] { _handlers.erase(id); };
}

TeamEventFeed::Remover TeamEventFeed::onReconnect(std::function<void()> hook)
{
    if (_useGateway)
        return ChatGateway::instance().onReconnect(std::move(hook));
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
