#include "chat/whatsapp_routes.h"
#include "providers/connectors/whatsapp_chats_notifier.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/gateway_client.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_whatsapp_link.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The link's state over a real gateway connection to the stand-in, the
// events played through its test hook.
class WhatsAppLinkStandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alice = backend.createAccount(QStringLiteral("wa-link@example.com"), QStringLiteral("Alice"));
        gateway.setConnectionFactory([this](const QString&, const std::optional<QString>& userId) {
            GatewayClientOptions options;
            options.tokenSource = [token = alice.accessToken]() -> QCoro::Task<std::optional<QString>> {
                co_return std::optional<QString>(token);
            };
            return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
        });
        gateway.setUserIdSource([this] { return std::optional<QString>(alice.userId); });
    }
    void TearDown() override
    {
        router.stop();
        test::waitForTask(gateway.reset());
    }

    GatewayCatchUp<InboxEvent>::EventSource routerEvents()
    {
        return [this](std::function<void(InboxEvent)> sink) {
            const auto connection = QObject::connect(&router, &ChatInboxRouter::whatsapp, &router,
                                                     [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
            return std::function<void()>([connection] { QObject::disconnect(connection); });
        };
    }
    GatewayConnectHook reconnects()
    {
        return [this](std::function<void()> hook) { return gateway.onReconnect(std::move(hook)); };
    }
    void publish(const char* type, const Json& data)
    {
        ASSERT_TRUE(devbackend::standInPublishWhatsApp(backend->store(), backend->events(), alice.userId,
                                                       QString::fromLatin1(type), data));
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    ChatGateway gateway;
    ChatInboxRouter router{&gateway};
    test::FakeWhatsAppLink link;
};

TEST_F(WhatsAppLinkStandInTest, APairingPlayedOnTheInboxConnectsAndSelectionsReloadTheChats)
{
    WhatsAppConnectionNotifier::Deps connectionDeps;
    connectionDeps.events = routerEvents();
    connectionDeps.onConnect = reconnects();
    // The process's own link: no bridge, so its status read says nothing.
    WhatsAppConnectionNotifier connection(std::move(connectionDeps));
    WhatsAppChatsNotifier::Deps chatsDeps;
    chatsDeps.service = &link;
    chatsDeps.events = routerEvents();
    chatsDeps.onConnect = reconnects();
    int roomLoads = 0;
    chatsDeps.loadChatRooms = [&roomLoads] { ++roomLoads; };
    WhatsAppChatsNotifier chats(std::move(chatsDeps));
    router.start(alice.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return gateway.isConnected() && !connection.state().loading && chats.state().hasValue(); }));
    test::drainEvents(20);

    publish("whatsapp.qr", Json{{"qr", "2@abc"}, {"generated_at", "1"}});
    publish("whatsapp.session_changed", Json{{"status", "active"}, {"own_jid", "4670@s.whatsapp.net"}});
    ASSERT_TRUE(test::pumpUntil([&] { return connection.state().value.connected; }));
    EXPECT_EQ(connection.state().value.ownJid, QStringLiteral("4670@s.whatsapp.net"));

    const int lists = link.listCalls;
    link.rows = {WhatsAppChatRow{QStringLiteral("1203@g.us"), QStringLiteral("Family"), true, 4, true}};
    publish("whatsapp.selection_changed", Json{{"contacts_synced", false}});
    ASSERT_TRUE(test::pumpUntil([&] { return chats.state().rowsOrEmpty().size() == 1; }));
    EXPECT_EQ(link.listCalls, lists + 1);
    EXPECT_EQ(roomLoads, 1);
    EXPECT_TRUE(connection.state().value.connected);
}

} // namespace
} // namespace tolvik
