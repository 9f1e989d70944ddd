#include "providers/processes/process_providers.h"

#include "providers/state/state_container.h"

#include "support/test_session.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Signed out there are no processes to look up (nothing to call through); signed in there are.
TEST(ProcessLookups, NoneSignedOutAndTheAccountsOwnSignedIn)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    EXPECT_FALSE(windowProcessLookups(window.state()));

    window.signIn(ada);
    const std::optional<ProcessLookups> lookups = windowProcessLookups(window.state());
    ASSERT_TRUE(lookups && lookups->list && lookups->get);
}

} // namespace
} // namespace tolvik
