#include "services/backend/ledger_error_messages.h"

#include "services/backend/backend_api_exception.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

BackendApiException ledgerRefusal(std::optional<int> status, const char* code, Json details = Json::object())
{
    return BackendApiException(status, QString::fromUtf8(code), QStringLiteral("Own message"), std::move(details));
}

} // namespace

TEST(LedgerErrorMessage, KnownCodesBalanceAndTheRest)
{
    struct Case
    {
        BackendApiException error;
        QString expected;
    };
    const Case cases[] = {
        {ledgerRefusal(403, "self_award"), QStringLiteral("You can't award yourself.")},
        {ledgerRefusal(500, "network_error"), QStringLiteral("Couldn't reach the server.")}, // known codes win over status
        {ledgerRefusal(422, "invalid_token_key"),
         QStringLiteral("A key is gov: followed by 2\u201332 lowercase letters, digits, _ or -.")},
        {ledgerRefusal(409, "insufficient_balance", Json{{"have", 12.5}}),
         QStringLiteral("You only have 12.5, so that can't be sent.")},
        {ledgerRefusal(409, "insufficient_balance", Json{{"have", 3}}), QStringLiteral("You only have 3, so that can't be sent.")},
        {ledgerRefusal(409, "insufficient_balance", Json{{"have", "12.5"}}), QStringLiteral("You don't have enough for that.")},
        {ledgerRefusal(409, "insufficient_balance"), QStringLiteral("You don't have enough for that.")},
        {ledgerRefusal(409, "http_409"), QStringLiteral("That wasn't accepted. Check the values and try again.")},
        {ledgerRefusal(409, "odd_rule"), QStringLiteral("Own message")},
        {ledgerRefusal(502, "odd_rule"), QStringLiteral("The server had a problem. Try again.")},
        {ledgerRefusal(500, "http_500"), QStringLiteral("The server had a problem. Try again.")},
        {ledgerRefusal(std::nullopt, "odd_rule"), QStringLiteral("The server had a problem. Try again.")},
        {ledgerRefusal(499, "odd_rule"), QStringLiteral("Own message")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ledgerErrorMessage(c.error), c.expected) << c.error.toString().toStdString();

    EXPECT_EQ(ledgerErrorMessage(std::runtime_error("boom")), QStringLiteral("Something went wrong."));
    EXPECT_EQ(ledgerErrorMessage(std::exception_ptr()), QStringLiteral("Something went wrong."));
    EXPECT_EQ(ledgerErrorMessage(std::make_exception_ptr(ledgerRefusal(400, "self_transfer"))),
              QStringLiteral("You can't send to yourself."));
}

TEST(LedgerErrorMessage, TimeTrackingOwnerSentence)
{
    EXPECT_EQ(timeErrorMessage(ledgerRefusal(403, "not_workspace_owner")),
              QStringLiteral("Only a workspace owner can see or set other people's time and rates."));
    EXPECT_EQ(ledgerErrorMessage(ledgerRefusal(403, "not_workspace_owner")),
              QStringLiteral("Only an owner of this workspace can do that."));
    EXPECT_EQ(timeErrorMessage(ledgerRefusal(409, "timer_conflict")),
              QStringLiteral("A clock is already running on this quest. Try again."));
    EXPECT_EQ(timeErrorMessage(std::make_exception_ptr(ledgerRefusal(403, "not_workspace_owner"))),
              QStringLiteral("Only a workspace owner can see or set other people's time and rates."));
    EXPECT_EQ(timeErrorMessage(std::runtime_error("x")), QStringLiteral("Something went wrong."));
}

} // namespace tolvik
