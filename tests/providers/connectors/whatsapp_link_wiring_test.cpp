#include "providers/connectors/whatsapp_chats_notifier.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

using WhatsAppWiringUser = ValueNotifier<std::optional<QString>>;
const Provider<WhatsAppWiringUser> whatsAppWiringUserProvider{
    "whatsAppWiringUserProvider", [](StateContainer&) { return std::make_unique<WhatsAppWiringUser>(); }};

// The window's providers as the app builds them, the signed-in user by hand and
// the link's events through the inbox router of the window's account.
TEST(WhatsAppLinkWiringTest, APairingSurvivesARebuildForItsUserOnlyAndHoldersFollowTheUser)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);
    StateContainer scope(window.state(), {
                                     ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(whatsAppWiringUserProvider); }),
                                     whatsAppSessionMemoryProvider.inScope(),
                                     whatsAppConnectionProvider.inScope(),
                                     whatsAppChatsProvider.inScope(),
                                 });
    scope.read(whatsAppWiringUserProvider).setState(QStringLiteral("u1"));
    auto connected = [&scope] { return scope.read(whatsAppConnectionProvider).state().value.connected; };
    auto settled = [&scope] { return !scope.read(whatsAppConnectionProvider).state().loading; };
    ASSERT_TRUE(test::pumpUntil(settled));
    EXPECT_FALSE(connected());

    session.inboxRouter().route(QStringLiteral("whatsapp.session_changed"), QStringLiteral("whatsapp"),
                                Json{{"status", "active"}, {"push_name", "Ada"}}, QStringLiteral("u1"));
    test::drainEvents();
    EXPECT_TRUE(connected());

    // Invalidated (a pairing closing): the rebuilt holder's "not_initialized" read keeps the pairing.
    scope.invalidate(whatsAppConnectionProvider);
    ASSERT_TRUE(test::pumpUntil(settled));
    EXPECT_TRUE(connected());
    EXPECT_EQ(scope.read(whatsAppConnectionProvider).state().value.pushName, QStringLiteral("Ada"));

    // Another user: both holders are built again and know nothing of the first user's pairing.
    QPointer<WhatsAppChatsNotifier> chats(&scope.read(whatsAppChatsProvider));
    scope.read(whatsAppWiringUserProvider).setState(QStringLiteral("u2"));
    test::drainEvents();
    ASSERT_TRUE(test::pumpUntil(settled));
    EXPECT_FALSE(connected());
    EXPECT_TRUE(!chats || chats->isDisposed());
    EXPECT_NE(&scope.read(whatsAppChatsProvider), chats.data());
}

} // namespace
} // namespace tolvik
