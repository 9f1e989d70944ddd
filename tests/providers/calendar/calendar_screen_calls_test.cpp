#include "providers/calendar/calendar_screen_calls.h"

#include "services/auth/google_auth_service.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(CalendarScreenCalls, CalendarAccountsSkipDisabledAndNameless)
{
    EXPECT_TRUE(calendarAccounts(std::nullopt).empty());
    GoogleConnectionState state;
    GoogleConnectionItem on;
    on.googleEmail = QStringLiteral("a@example.com");
    GoogleConnectionItem off = on;
    off.googleEmail = QStringLiteral("b@example.com");
    off.calendarEnabled = false;
    GoogleConnectionItem nameless;
    state.connections = {on, off, nameless};
    const std::vector<GoogleConnectionItem> accounts = calendarAccounts(state);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts.front().googleEmail, QStringLiteral("a@example.com"));
}

} // namespace
} // namespace tolvik
