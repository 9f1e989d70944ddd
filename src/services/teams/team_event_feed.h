#pragma once

#include "utils/json/json.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace tolvik {

class ChatGateway;
class ChatInboxRouter;

// One realtime team event of the signed-in user's inbox: "team.member"
// (data "user_id", "team_id") or "team.invite" (data "team_id").
struct TeamEvent
{
    QString kind;
    Json data = Json::object();
};

// Where the teams holders hear of team events and gateway reconnects. An
// account's feed is fed by that account's inbox router's `teams` stream, and
// its reconnect hooks go to that account's gateway; a feed made without them
// is a plain hub (tests publish and announce by hand).
class TeamEventFeed
{
public:
    using Remover = std::function<void()>;

    // A hub: nothing arrives but what is published here.
    TeamEventFeed() = default;
    // Over an account's realtime: the router's team events (its inbox started for `userId`'s
    // answer when someone listens), the gateway's reconnects. Both must outlive the feed.
    TeamEventFeed(ChatInboxRouter& router, ChatGateway& gateway, std::function<std::optional<QString>()> userId);
    ~TeamEventFeed();
    TeamEventFeed(const TeamEventFeed&) = delete;
    TeamEventFeed& operator=(const TeamEventFeed&) = delete;

    // Listening starts the router for the feed's user (it stays started).
    Remover listenTeamEvents(std::function<void(const TeamEvent&)> handler);
    Remover onReconnect(std::function<void()> hook);

    // Hands an event to every listener.
    void publish(const TeamEvent& event);
    // Runs every reconnect hook registered here (a hub; a realtime feed's gateway runs its own).
    void announceReconnect();

private:
    ChatInboxRouter* _router = nullptr;
    ChatGateway* _gateway = nullptr;
    std::function<std::optional<QString>()> _userId;
    QMetaObject::Connection _fromRouter;
    int _next = 0;
    std::map<int, std::function<void(const TeamEvent&)>> _handlers;
    std::map<int, std::function<void()>> _hooks;
};

} // namespace tolvik
