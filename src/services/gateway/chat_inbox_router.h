#pragma once

#include "services/gateway/inbox_events.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatGateway;

// The streams of the inbox router, in the order their kinds are tested.
enum class InboxStream
{
    callKnocks,
    calls,
    alerts,
    meetings,
    meetingInvites,
    teams,
    notifications,
    clientFloor,
    agentRuns,
    marketplace,
    companion,
    contactRequests,
    whatsapp,
    meetingJoinRequests,
    calendar,
    meetingCaptures,
    assistantHome,
    workspaceAiCap,
    aiCap,
    serverAdmin,
    attention,
    embedPeople,
    computers,
    preferences,
    integrations,
    imports,
    entityDrafts,
    timeChanges,
    wallet,
    cycles,
    // Every stream from here on carries room events only.
    messages,
    receipts,
    typing,
    agentTurns,
    agentBudgets,
    reactions,
    rooms,
    participants,
    rosters,
    polls,
    counts,
    dismissals,
    stars,
};

// The one listener of the signed-in user's inbox and of the two system topics:
// every frame becomes an InboxEvent published on exactly one stream (a signal
// of the same name), or is dropped when its kind is unknown or a room event
// lacks its room. Features listen to the streams, never to the topics.
class ChatInboxRouter : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kClientFloorTopic = "system:client_floor";
    static constexpr const char* kAiCapTopic = "system:ai_cap";

    // Listens over `gateway` (an account session's); none: the router only hands on the frames
    // given to route() (start then records the user and subscribes nothing).
    explicit ChatInboxRouter(ChatGateway* gateway = nullptr, QObject* parent = nullptr);
    ~ChatInboxRouter() override;

    // Routes that user's inbox; again for the same user does nothing.
    void start(const QString& userId);
    // `start` for the user the gateway speaks as, when there is one.
    void startForCurrentUser();
    // Drops the three subscriptions and the user; the streams stay.
    void stop();
    std::optional<QString> userId() const { return _userId; }

    // The stream a kind goes to (first match of the table), before the room check.
    static std::optional<InboxStream> streamFor(const QString& kind, const Json& data);
    // Routes one frame as the gateway hands it over.
    void route(const QString& kind, const QString& scope, const Json& data, const std::optional<QString>& recipientId);

Q_SIGNALS:
    void callKnocks(const tolvik::InboxEvent& event);
    void calls(const tolvik::InboxEvent& event);
    void alerts(const tolvik::InboxEvent& event);
    void meetings(const tolvik::InboxEvent& event);
    void meetingInvites(const tolvik::InboxEvent& event);
    void teams(const tolvik::InboxEvent& event);
    void notifications(const tolvik::InboxEvent& event);
    void clientFloor(const tolvik::InboxEvent& event);
    void agentRuns(const tolvik::InboxEvent& event);
    void marketplace(const tolvik::InboxEvent& event);
    void companion(const tolvik::InboxEvent& event);
    void contactRequests(const tolvik::InboxEvent& event);
    void whatsapp(const tolvik::InboxEvent& event);
    void meetingJoinRequests(const tolvik::InboxEvent& event);
    void calendar(const tolvik::InboxEvent& event);
    void meetingCaptures(const tolvik::InboxEvent& event);
    void assistantHome(const tolvik::InboxEvent& event);
    void workspaceAiCap(const tolvik::InboxEvent& event);
    void aiCap(const tolvik::InboxEvent& event);
    void serverAdmin(const tolvik::InboxEvent& event);
    void attention(const tolvik::InboxEvent& event);
    void embedPeople(const tolvik::InboxEvent& event);
    void computers(const tolvik::InboxEvent& event);
    void preferences(const tolvik::InboxEvent& event);
    void integrations(const tolvik::InboxEvent& event);
    void imports(const tolvik::InboxEvent& event);
    void entityDrafts(const tolvik::InboxEvent& event);
    void timeChanges(const tolvik::InboxEvent& event);
    // "reward.granted" and "wallet.changed".
    void wallet(const tolvik::InboxEvent& event);
    // "cycles.changed": a workspace's cycles or their settings were written.
    void cycles(const tolvik::InboxEvent& event);
    void messages(const tolvik::InboxEvent& event);
    void receipts(const tolvik::InboxEvent& event);
    void typing(const tolvik::InboxEvent& event);
    void agentTurns(const tolvik::InboxEvent& event);
    void agentBudgets(const tolvik::InboxEvent& event);
    void reactions(const tolvik::InboxEvent& event);
    void rooms(const tolvik::InboxEvent& event);
    void participants(const tolvik::InboxEvent& event);
    void rosters(const tolvik::InboxEvent& event);
    void polls(const tolvik::InboxEvent& event);
    void counts(const tolvik::InboxEvent& event);
    void dismissals(const tolvik::InboxEvent& event);
    void stars(const tolvik::InboxEvent& event);

private:
    void publish(InboxStream stream, const InboxEvent& event);

    ChatGateway* _gateway;
    std::optional<QString> _userId;
    std::function<void()> _inbox;
    std::function<void()> _clientFloor;
    std::function<void()> _aiCapTopic;
};

// One of the router's streams, as its signal.
using InboxStreamSignal = void (ChatInboxRouter::*)(const InboxEvent&);

// Hands each event of `stream` on `router` to `sink` until the returned remover runs.
std::function<void()> listenToInboxStream(ChatInboxRouter& router, InboxStreamSignal stream,
                                          std::function<void(const InboxEvent&)> sink);

// `stream` as bare ticks, for a catch-up that refetches on any change and reads no event.
std::function<std::function<void()>(std::function<void(int)>)> inboxStreamTicks(ChatInboxRouter& router,
                                                                               InboxStreamSignal stream);

} // namespace tolvik
