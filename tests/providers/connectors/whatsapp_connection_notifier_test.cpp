#include "providers/connectors/whatsapp_connection_notifier.h"
#include "support/fakes/fake_whatsapp_link.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class WhatsAppConnectionTest : public ::testing::Test
{
protected:
    std::unique_ptr<WhatsAppConnectionNotifier> make()
    {
        WhatsAppConnectionNotifier::Deps deps;
        deps.service = &link;
        deps.events = hand.source();
        deps.onConnect = hand.reconnects();
        deps.remembered = [this] { return memory; };
        deps.remember = [this](const WhatsAppConnectionState& state) { memory = state; };
        auto notifier = std::make_unique<WhatsAppConnectionNotifier>(std::move(deps));
        test::drainEvents();
        return notifier;
    }

    test::FakeWhatsAppLink link;
    test::HandWhatsAppEvents hand;
    std::optional<WhatsAppConnectionState> memory;
};

TEST_F(WhatsAppConnectionTest, SessionEventsDecideAndOtherLinkEventsLeaveTheStateAlone)
{
    auto notifier = make();
    EXPECT_EQ(link.statusCalls, 1);
    EXPECT_FALSE(notifier->state().loading);
    EXPECT_EQ(notifier->state().value, WhatsAppConnectionState::notConnected());

    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}});
    test::drainEvents();
    EXPECT_TRUE(notifier->state().value.connected);
    EXPECT_FALSE(notifier->state().value.ownJid);
    EXPECT_FALSE(notifier->state().value.pushName);

    hand.send(QStringLiteral("whatsapp.qr"), Json{{"qr", "2@abc"}, {"status", "gone"}});
    hand.send(QStringLiteral("whatsapp.selection_changed"), Json{{"contacts_synced", false}});
    test::drainEvents();
    EXPECT_TRUE(notifier->state().value.connected);

    for (const char* data : {R"({"status":"ACTIVE"})", R"({"status":"connected"})", R"({})"}) {
        hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}, {"own_jid", "46@s"}});
        test::drainEvents();
        ASSERT_TRUE(notifier->state().value.connected);
        hand.send(QStringLiteral("whatsapp.session_changed"), Json::parse(data));
        test::drainEvents();
        EXPECT_EQ(notifier->state().value, WhatsAppConnectionState::notConnected()) << data;
    }

    // A name that is not text fails the event; the state stays.
    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}, {"push_name", "Ada"}});
    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "gone"}, {"own_jid", 7}});
    test::drainEvents();
    EXPECT_TRUE(notifier->state().value.connected);
    EXPECT_EQ(notifier->state().value.pushName, QStringLiteral("Ada"));
}

TEST_F(WhatsAppConnectionTest, AReconnectReadThatKnowsNothingKeepsThePairing)
{
    auto notifier = make();
    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}, {"push_name", "Ada"}});
    test::drainEvents();
    ASSERT_TRUE(notifier->state().value.connected);

    hand.reconnect();
    test::drainEvents();
    EXPECT_EQ(link.statusCalls, 2);
    EXPECT_TRUE(notifier->state().value.connected);
    EXPECT_EQ(notifier->state().value.pushName, QStringLiteral("Ada"));

    // A failing read changes nothing either; a real status replaces the state.
    link.statusFailure = std::make_exception_ptr(std::runtime_error("bridge down"));
    hand.reconnect();
    test::drainEvents();
    EXPECT_TRUE(notifier->state().value.connected);
    link.statusFailure = nullptr;
    link.statusAnswer = Json{{"status", "disconnected"}};
    hand.reconnect();
    test::drainEvents();
    EXPECT_EQ(link.statusCalls, 4);
    EXPECT_EQ(notifier->state().value, WhatsAppConnectionState::notConnected());
}

TEST_F(WhatsAppConnectionTest, EventsDuringAReloadAreAppliedAfterIt)
{
    auto notifier = make();
    link.statusAnswer = Json{{"status", "active"}, {"own_jid", "old@s"}};
    link.statusGate.emplace();
    hand.reconnect();
    test::drainEvents();
    hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "logged_out"}});
    test::drainEvents();
    EXPECT_FALSE(notifier->state().value.connected);
    link.statusGate->complete();
    test::drainEvents();
    // The reloaded status landed first and the newer event went on top of it.
    EXPECT_EQ(notifier->state().value, WhatsAppConnectionState::notConnected());
    EXPECT_EQ(memory, WhatsAppConnectionState::notConnected());
}

TEST_F(WhatsAppConnectionTest, ABuiltAgainHolderKeepsWhatTheEventsSetAndAFailedFirstReadIsNotConnected)
{
    {
        auto first = make();
        hand.send(QStringLiteral("whatsapp.session_changed"), Json{{"status", "active"}, {"own_jid", "46@s"}});
        test::drainEvents();
    }
    EXPECT_EQ(hand.listeners(), 0u);
    EXPECT_EQ(hand.hooks(), 0u);
    auto again = make();
    EXPECT_TRUE(again->state().value.connected);
    EXPECT_EQ(again->state().value.ownJid, QStringLiteral("46@s"));

    link.statusFailure = std::make_exception_ptr(std::runtime_error("bridge down"));
    auto failing = make();
    EXPECT_FALSE(failing->state().loading);
    EXPECT_EQ(failing->state().value, WhatsAppConnectionState::notConnected());
}

} // namespace
} // namespace tolvik
