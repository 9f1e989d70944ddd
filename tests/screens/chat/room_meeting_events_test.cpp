#include "providers/chat/rooms/room_calls.h"

#include "core/config/app_constants.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/inbox_events.h"
#include "services/http/http_transport.h"
#include "support/process_tokens.h"
#include "utils/json/json.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <memory>

namespace tolvik {
namespace {

// The room's meetings as another member books and runs them: the stand-in
// publishes every change on the members' inboxes, the gateway carries it over
// a real loopback WebSocket, and the header's list follows without a reload.
class RoomMeetingEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ada = backend.createAccount(QStringLiteral("ada-meetings@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob-meetings@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ada.userId,
                                     {ada.userId, bob.userId});
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        token = ada.accessToken;
        test::showProcessTokens([this] { return std::optional<QString>(token); });
        // The window's sign-in: this test's token.
        root.read(sessionTokensProvider).setState(WindowTokens{[this] { return std::optional<QString>(token); }});
        gateway.setConnectionFactory([this](const QString&, const std::optional<QString>& userId) {
            GatewayClientOptions options;
            options.tokenSource = [adaToken = ada.accessToken]() -> QCoro::Task<std::optional<QString>> {
                co_return std::optional<QString>(adaToken);
            };
            return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
        });
        gateway.setUserIdSource([this] { return std::optional<QString>(ada.userId); });

        ChatRoom room;
        room.id = roomId;
        room.name = QStringLiteral("Launch");
        room.type = ChatRoomType::group;
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      selectedChatProvider.overrideWithValue(std::optional<ChatRoom>(room)),
                      chatViewerIdProvider.overrideWithValue(std::optional<QString>(ada.userId)),
                      chatParticipantsProvider.overrideWithValue(QList<ChatParticipant>{}),
                  });
    }
    void TearDown() override
    {
        calls.reset();
        scope.reset();
        router.stop();
        test::waitForTask(gateway.reset());
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    // The room's realtime over the gateway and inbox this test connects.
    RoomCallPorts accountRealtimePorts()
    {
        RoomCallPorts ports;
        ports.gatewayOpenCount = [this] { return gateway.openCount(); };
        ports.subscribeMeetingEvents = [this](std::function<void(const Json&)> onData) -> std::function<void()> {
            const QMetaObject::Connection connection
                = QObject::connect(&router, &ChatInboxRouter::meetings, &router, [onData](const InboxEvent& event) {
                      if (event.kind == QLatin1String("meetings.meeting"))
                          onData(event.data);
                  });
            return [connection] { QObject::disconnect(connection); };
        };
        return ports;
    }

    // Bob's requests, as his own client would send them.
    Json asBob(const std::function<QCoro::Task<Json>(const BackendJsonClient&)>& call)
    {
        token = bob.accessToken;
        const Json answer = test::waitForTask(call(BackendJsonClient(process_sign_in::tokenSource())));
        token = ada.accessToken;
        return answer;
    }
    qsizetype meetingLoads()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/scheduled-calls/"), "GET").size();
    }
    std::optional<ScheduledCall> shownMeeting() const
    {
        const auto& shown = calls->meetingsForCurrentChat();
        if (!shown || shown->size() != 1)
            return std::nullopt;
        return shown->first();
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
    QString token;
    // Ada's realtime, as her session holds it.
    ChatGateway gateway;
    ChatInboxRouter router{&gateway};
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<RoomCalls> calls;
};

TEST_F(RoomMeetingEventsTest, BookingsAndChangesOfAnotherMemberReachTheHeaderWithoutAReload)
{
    router.start(ada.userId);
    ASSERT_TRUE(test::pumpUntil([this] { return gateway.isConnected(); }));
    calls = std::make_unique<RoomCalls>(*scope, accountRealtimePorts(), nullptr);
    calls->switchMeetingsRoom(roomId);
    ASSERT_TRUE(test::pumpUntil([this] { return calls->meetingsForCurrentChat().has_value(); }));
    EXPECT_TRUE(calls->meetingsForCurrentChat()->isEmpty());
    EXPECT_EQ(meetingLoads(), 1);

    const QString start = QDateTime::currentDateTimeUtc().addSecs(300).toString(Qt::ISODate);
    const Json booked = asBob([&](const BackendJsonClient& client) {
        return client.post(QStringLiteral("/scheduled-calls/"),
                           Json{{"chat_room_id", roomId.toStdString()},
                                {"title", "Launch review"},
                                {"scheduled_start_at", start.toStdString()}});
    });
    const QString meetingId = QString::fromStdString(booked.value("id", std::string()));
    ASSERT_FALSE(meetingId.isEmpty());
    ASSERT_TRUE(test::pumpUntil([this] { return shownMeeting().has_value(); }));
    EXPECT_EQ(shownMeeting()->id, meetingId);
    EXPECT_EQ(shownMeeting()->status, ScheduledCallStatus::scheduled);
    EXPECT_EQ(calls->meetingsOf(roomId).size(), 1);
    EXPECT_TRUE(calls->hideTimerActive());

    asBob([&](const BackendJsonClient& client) {
        return client.patch(QStringLiteral("/scheduled-calls/") + meetingId, Json{{"status", "started"}});
    });
    ASSERT_TRUE(test::pumpUntil(
        [this] { return shownMeeting() && shownMeeting()->status == ScheduledCallStatus::started; }));

    asBob([&](const BackendJsonClient& client) {
        return client.patch(QStringLiteral("/scheduled-calls/") + meetingId, Json{{"status", "completed"}});
    });
    ASSERT_TRUE(test::pumpUntil([this] { return calls->meetingsForCurrentChat()->isEmpty(); }));
    EXPECT_TRUE(calls->meetingsOf(roomId).isEmpty());
    EXPECT_EQ(meetingLoads(), 1) << "events updated the list in place";

    // The stand-in keeps what it published: a fresh load agrees with the events.
    test::waitForTask(calls->loadMeetingsForRoom(roomId));
    EXPECT_EQ(meetingLoads(), 2);
    EXPECT_TRUE(calls->meetingsForCurrentChat()->isEmpty());
}

} // namespace
} // namespace tolvik
