#include "services/presence/active_presence_service.h"

#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/gateway/idle_watcher.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/pump_until.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class ActivePresenceServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gateway = std::make_unique<ChatGateway>([this](const QString&, const std::optional<QString>&) {
            auto made = std::make_unique<test::HandGatewayConnection>();
            made->presenceFrames = &frames;
            connection = made.get();
            return made;
        });
        gateway->setUserIdSource([] { return std::optional<QString>(QStringLiteral("me")); });
        keepConnection = gateway->listen(QStringLiteral("anything"), [](const GatewayMessage&) {});
        idle = IdleWatcher::forTerminal();
        ActivePresenceService::Options options;
        options.idle = idle.get();
        options.host = &host;
        options.appInFront = [] { return true; };
        service = std::make_unique<ActivePresenceService>(*gateway, options);
    }
    void TearDown() override { service.reset(); }

    void open() { connection->setStatus(GatewayStatus::open); }
    void reconnect()
    {
        connection->setStatus(GatewayStatus::closed);
        connection->setStatus(GatewayStatus::open);
    }
    void init(const QString& device, const QString& user)
    {
        test::waitForTask(service->init(device, user));
        test::drainEvents();
    }
    QList<test::RecordingHostChannels::Call> nativeCalls() const
    {
        return host.callsTo(QStringLiteral("tolvik/notifications"), QStringLiteral("setActiveChatId"));
    }
    // The terminal-style watcher starts idle until it sees input.
    static Json frame(const char* chat, bool foreground = true, bool inCall = false, bool idle = true,
                      const char* document = nullptr)
    {
        return presenceFrameData(chat ? std::optional<QString>(QString::fromLatin1(chat)) : std::nullopt,
                                 QStringLiteral("device-1"),
                                 document ? std::optional<QString>(QString::fromLatin1(document)) : std::nullopt,
                                 foreground, idle, inCall);
    }

    test::FakeClock clock;
    test::RecordingHostChannels host;
    std::vector<Json> frames;
    test::HandGatewayConnection* connection = nullptr;
    std::unique_ptr<ChatGateway> gateway;
    ChatGateway::Remover keepConnection;
    std::unique_ptr<IdleWatcher> idle;
    std::unique_ptr<ActivePresenceService> service;
};

TEST_F(ActivePresenceServiceTest, AChatBurstIsOneNativeCallAndOneFrameAndAReconnectResendsIt)
{
    open();
    init(QStringLiteral("device-1"), QStringLiteral("me"));
    ASSERT_EQ(frames, (std::vector<Json>{frame(nullptr)}));
    EXPECT_EQ(frames[0].dump(),
              R"({"device_id":"device-1","platform":"macos","active_chat_id":null,"foreground":true,)"
              R"("in_call":false,"idle":true,"document_id":null})");
    host.clearCalls();

    service->setActiveChat(QStringLiteral("r1"));
    clock.advanceMs(100);
    service->setActiveChat(QStringLiteral("r2"));
    clock.advanceMs(100);
    service->setActiveChat(QStringLiteral("r3"));
    clock.advanceMs(299);
    EXPECT_EQ(frames.size(), 1u);
    clock.advanceMs(1);
    test::drainEvents();
    ASSERT_EQ(nativeCalls().size(), 1); // the host's refusal is ignored
    EXPECT_EQ(nativeCalls()[0].args, (Json{{"chat_id", "r3"}}));
    EXPECT_EQ(frames, (std::vector<Json>{frame(nullptr), frame("r3")}));

    // The same chat again publishes, but the unchanged frame stays unsent...
    service->setActiveChat(QStringLiteral("r3"));
    clock.advanceMs(300);
    test::drainEvents();
    EXPECT_EQ(nativeCalls().size(), 2);
    EXPECT_EQ(frames.size(), 2u);
    // ...until a new connection, which hears the identical frame again.
    reconnect();
    EXPECT_EQ(frames, (std::vector<Json>{frame(nullptr), frame("r3"), frame("r3")}));
}

TEST_F(ActivePresenceServiceTest, NothingIsSentWhileClosedAndTheOpeningSendsTheCurrentFrame)
{
    init(QStringLiteral("device-1"), QStringLiteral("me"));
    service->setActiveChat(QStringLiteral("r1"));
    service->setInCall(true);
    clock.advanceMs(300);
    test::drainEvents();
    EXPECT_TRUE(frames.empty());
    open();
    EXPECT_EQ(frames, (std::vector<Json>{frame("r1", true, true)}));
}

TEST_F(ActivePresenceServiceTest, CallDocumentAndIdleChangesGoAtOnceForegroundWaits)
{
    open();
    init(QStringLiteral("device-1"), QStringLiteral("me"));
    frames.clear();
    service->setInCall(true);
    service->setInCall(true); // unchanged
    service->viewDocument(QStringLiteral("d1"));
    service->leaveDocument(QStringLiteral("other"));
    EXPECT_EQ(frames, (std::vector<Json>{frame(nullptr, true, true), frame(nullptr, true, true, true, "d1")}));
    service->leaveDocument(QStringLiteral("d1"));
    EXPECT_EQ(frames.back(), frame(nullptr, true, true));
    idle->sawInput();
    EXPECT_EQ(frames.back(), frame(nullptr, true, true, false));
    idle->sawInputElsewhere();
    EXPECT_EQ(frames.back(), frame(nullptr, true, true, true));

    const size_t before = frames.size();
    service->setForeground(true); // unchanged: nothing scheduled
    service->setForeground(false);
    EXPECT_EQ(frames.size(), before);
    clock.advanceMs(300);
    test::drainEvents();
    EXPECT_EQ(frames.back(), frame(nullptr, false, true, true));
}

TEST_F(ActivePresenceServiceTest, AnotherAccountStartsCleanAndTheSameStartIsANoOp)
{
    open();
    init(QStringLiteral("device-1"), QStringLiteral("me"));
    service->setActiveChat(QStringLiteral("secret-room"));
    service->viewDocument(QStringLiteral("secret-doc"));
    clock.advanceMs(300);
    test::drainEvents();
    const size_t sent = frames.size();
    init(QStringLiteral("device-1"), QStringLiteral("me"));
    EXPECT_EQ(frames.size(), sent);

    // Sign-out: disposed in the clean-up; the next account's opening carries
    // nothing of the previous one.
    service->dispose();
    frames.clear();
    reconnect();
    EXPECT_TRUE(frames.empty());
    connection->setStatus(GatewayStatus::closed);
    init(QStringLiteral("device-1"), QStringLiteral("next"));
    frames.clear();
    open();
    ASSERT_EQ(frames.size(), 1u); // one open hook, the old one was removed
    EXPECT_EQ(frames[0], frame(nullptr));
    EXPECT_EQ(service->userId(), QStringLiteral("next"));
}

} // namespace
} // namespace tolvik
