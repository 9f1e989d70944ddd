#pragma once

#include "utils/json/json.h"

#include <QString>

#include <functional>
#include <map>

namespace tolvik {

// One realtime team event of the signed-in user's inbox: "team.member"
// (data "user_id", "team_id") or "team.invite" (data "team_id").
struct TeamEvent
{
    QString kind;
    Json data = Json::object();
};

// Where the teams holders hear of team events and gateway reconnects. The
// process instance is a hub fed by the inbox router's `teams` stream, and its
// reconnect hooks go to the realtime gateway. Tests install their own.
class TeamEventFeed
{
public:
    using Remover = std::function<void()>;

    virtual ~TeamEventFeed() = default;

    virtual Remover listenTeamEvents(std::function<void(const TeamEvent&)> handler);
    virtual Remover onReconnect(std::function<void()> hook);

    // Hands an event to every listener.
    void publish(const TeamEvent& event);
    // Runs every reconnect hook registered here (tests; the gateway runs its own).
    void announceReconnect();

    static TeamEventFeed& instance();
    static void setInstanceForTesting(TeamEventFeed* feed);

    // Whether reconnect hooks go to the process's realtime gateway (the
    // process instance) or stay here (tests).
    explicit TeamEventFeed(bool useGateway = false) : _useGateway(useGateway) {}

private:
    bool _useGateway;
    int _next = 0;
    std::map<int, std::function<void(const TeamEvent&)>> _handlers;
    std::map<int, std::function<void()>> _hooks;
};

} // namespace tolvik
