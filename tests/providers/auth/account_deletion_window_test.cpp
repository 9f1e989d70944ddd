#include "providers/auth/account_deletion.h"

#include "services/session/account_session.h"

#include "support/test_session.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// The stores a deletion clears are the window's account's, except those the caller names; signed
// out there are none to clear. The sign-in is read at each call, never kept from before.
TEST(AccountDeletionWindow, TheStoresAndSignInAreTheWindowsAccountsAtTheTime)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    auto window = std::make_unique<test::TestWindow>(process);

    const DeletedAccountStores none = windowDeletedAccountStores(window->state(), {});
    EXPECT_EQ(none.chatDatabase, nullptr);
    EXPECT_EQ(none.outbox, nullptr);

    AccountSession& session = window->signIn(ada);
    const DeletedAccountStores adas = windowDeletedAccountStores(window->state(), {});
    EXPECT_EQ(adas.chatDatabase, &session.chatDatabase());
    EXPECT_EQ(adas.outbox, &session.outbox());

    DeletedAccountStores given;
    given.outboxBaseDir = QStringLiteral("/tmp/elsewhere");
    given.chatDatabase = adas.chatDatabase;
    const DeletedAccountStores kept = windowDeletedAccountStores(window->state(), given);
    EXPECT_EQ(kept.outboxBaseDir, given.outboxBaseDir);
    EXPECT_EQ(kept.outbox, &session.outbox());

    const std::function<std::optional<AuthSession>()> signIn = windowCurrentSignIn(window->state());
    window.reset();
    EXPECT_FALSE(signIn().has_value());
}

} // namespace
} // namespace tolvik
