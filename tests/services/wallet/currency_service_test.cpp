#include "api_context.h"
#include "dev_backend.h"
#include "models/common/record_json.h"
#include "services/backend/backend_api_exception.h"
#include "services/wallet/currency_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CurrencyServiceTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        backend->addTeamMember(team, bo.userId, QStringLiteral("member"));
    }

    qint64 balanceOf(const QString& userId, const char* currency)
    {
        return backend->store().walletBalance(userId, QString::fromLatin1(currency));
    }

    // The inbox events of that kind the user was told.
    int told(const QString& userId, const char* kind)
    {
        int count = 0;
        for (const auto& [id, event] : backend->store().inboxAfter(userId, 0, 0, 500))
            count += event.value("type", "") == kind ? 1 : 0;
        return count;
    }

    template <typename T>
    BackendApiException refusal(QCoro::Task<T> task)
    {
        try {
            (void)test::waitForTask(std::move(task));
        } catch (const BackendApiException& error) {
            return error;
        }
        ADD_FAILURE() << "accepted";
        return BackendApiException(std::nullopt, QString(), QString(), Json::object());
    }

    test::DevBackendAccount bo;
    QString team;
    CurrencyService service{[this] { return token; }};
};

TEST_F(CurrencyServiceTest, TheWalletAndTheLedgerReadAsAsked)
{
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 40);
    const WalletSnapshot personal = test::waitForTask(service.getWallet(std::nullopt));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/wallet/balances")).last().query, QString())
        << "no workspace sends no team_id";
    EXPECT_EQ(personal.balances.value(QStringLiteral("credits")), 40);
    EXPECT_EQ(personal.balances.size(), 6);
    EXPECT_FALSE(personal.canAward);
    EXPECT_FALSE(personal.welcomeClaimed);
    EXPECT_TRUE(personal.rate(QStringLiteral("credits"), QStringLiteral("tokens")));

    const WalletSnapshot acme = test::waitForTask(service.getWallet(team));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/wallet/balances")).last().query,
              QStringLiteral("team_id=") + team);
    EXPECT_TRUE(acme.canAward) << "the owner may award";

    EXPECT_EQ(test::waitForTask(service.claimWelcome()), 1000) << "what the banner offers";
    EXPECT_EQ(test::waitForTask(service.claimWelcome()), 0) << "claimed false answers 0";
    EXPECT_EQ(balanceOf(me.userId, "credits"), 1040);

    const WalletActivityPage page = test::waitForTask(service.getActivity());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/wallet/activity")).last().query,
              QStringLiteral("view=mine&limit=50"));
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[0].reasonDisplay(), QStringLiteral("Welcome bonus")) << "newest first";
    EXPECT_FALSE(page.nextCursor);
}

TEST_F(CurrencyServiceTest, LongLedgersComeInPagesOfFifty)
{
    for (int i = 1; i <= 60; ++i)
        devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("knowledge"), i);
    const WalletActivityPage first = test::waitForTask(service.getActivity());
    ASSERT_EQ(first.items.size(), 50);
    ASSERT_TRUE(first.nextCursor);
    const WalletActivityPage second = test::waitForTask(service.getActivity(QStringLiteral("mine"), {}, first.nextCursor));
    EXPECT_EQ(second.items.size(), 10);
    EXPECT_FALSE(second.nextCursor);
    EXPECT_NE(second.items.first().id, first.items.last().id);
    EXPECT_EQ(refusal(service.getActivity(QStringLiteral("mine"), {}, QStringLiteral("nope"))).code(),
              QStringLiteral("invalid_cursor"));
}

TEST_F(CurrencyServiceTest, AnExchangeMovesOnceForOneKey)
{
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 100);
    const ExchangeResult first = test::waitForTask(service.exchange(30, QStringLiteral("credits"), QStringLiteral("tokens"),
                                                                    QStringLiteral("k1")));
    EXPECT_EQ(first.spent, 30);
    EXPECT_EQ(first.received, 3);
    EXPECT_FALSE(first.replayed);
    EXPECT_EQ(first.balances.value(QStringLiteral("credits")), 70);

    const ExchangeResult again = test::waitForTask(service.exchange(30, QStringLiteral("credits"), QStringLiteral("tokens"),
                                                                    QStringLiteral("k1")));
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.received, 3);
    EXPECT_EQ(balanceOf(me.userId, "credits"), 70) << "a replay moves nothing";
    EXPECT_EQ(balanceOf(me.userId, "tokens"), 3);

    struct Case
    {
        qint64 amount;
        const char* from;
        const char* to;
        const char* key;
        const char* code;
    };
    const Case refused[] = {
        {40, "credits", "tokens", "k1", "idempotency_key_reused"},
        {5, "tokens", "credits", "k2", "no_exchange_rate"},
        {5, "credits", "tokens", "k3", "amount_too_small"},
        {500, "credits", "tokens", "k4", "insufficient_balance"},
    };
    for (const Case& c : refused)
        EXPECT_EQ(refusal(service.exchange(c.amount, QString::fromLatin1(c.from), QString::fromLatin1(c.to),
                                           QString::fromLatin1(c.key)))
                      .code(),
                  QString::fromLatin1(c.code))
            << c.key;
    const BackendApiException poor =
        refusal(service.exchange(500, QStringLiteral("credits"), QStringLiteral("tokens"), QStringLiteral("k5")));
    EXPECT_EQ(poor.details()["have"], 70);
    EXPECT_EQ(poor.details()["need"], 500);
    EXPECT_EQ(told(me.userId, "wallet.changed"), 1) << "the one exchange, not its replay or refusals";
}

TEST_F(CurrencyServiceTest, TransfersAndAwardsBookBothSidesAndRefuseTheirOwnCases)
{
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 10);
    const TransferResult sent = test::waitForTask(service.transfer(4, QStringLiteral("credits"), QStringLiteral("t1"),
                                                                   QStringLiteral("thanks"), bo.userId, std::nullopt));
    EXPECT_EQ(sent.balanceAfter, 6);
    EXPECT_EQ(balanceOf(bo.userId, "credits"), 4);
    EXPECT_EQ(told(bo.userId, "wallet.changed"), 1);
    EXPECT_EQ(refusal(service.transfer(1, QStringLiteral("credits"), QStringLiteral("t2"), std::nullopt, me.userId,
                                       std::nullopt))
                  .code(),
              QStringLiteral("self_transfer"));

    const AwardResult award = test::waitForTask(service.award(5, QStringLiteral("knowledge"), QStringLiteral("a1"),
                                                              std::nullopt, bo.userId, QStringLiteral("task-1"), team));
    EXPECT_EQ(award.recipientUserId, bo.userId);
    EXPECT_EQ(balanceOf(bo.userId, "knowledge"), 5);
    EXPECT_EQ(refusal(service.award(5, QStringLiteral("knowledge"), QStringLiteral("a2"), std::nullopt, me.userId,
                                    std::nullopt, team))
                  .code(),
              QStringLiteral("self_award"));

    const QString reversal = test::waitForTask(service.undoAward(award.transactionId));
    EXPECT_FALSE(reversal.isEmpty());
    EXPECT_EQ(balanceOf(bo.userId, "knowledge"), 0);
    EXPECT_EQ(refusal(service.undoAward(award.transactionId)).code(), QStringLiteral("already_undone"));

    // An award the recipient spent cannot be taken back.
    const AwardResult spent = test::waitForTask(service.award(5, QStringLiteral("knowledge"), QStringLiteral("a3"),
                                                              std::nullopt, bo.userId, std::nullopt, team));
    devbackend::standInSetWalletBalance(backend->store(), bo.userId, QStringLiteral("knowledge"), 2);
    const BackendApiException poor = refusal(service.undoAward(spent.transactionId));
    EXPECT_EQ(poor.code(), QStringLiteral("insufficient_balance"));
    EXPECT_EQ(poor.details()["have"], 2);
    EXPECT_EQ(poor.details()["need"], 5);

    // Bo's ledger names who sent and who awarded.
    token = bo.accessToken;
    const WalletActivityPage bos = test::waitForTask(service.getActivity());
    QStringList shown;
    for (const CurrencyTransaction& row : bos.items)
        shown.append(row.reasonDisplay());
    EXPECT_TRUE(shown.contains(QStringLiteral("Received from Me"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Award from Me"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Award undone"))) << shown.join(u'|').toStdString();
}

TEST_F(CurrencyServiceTest, MisshapenAnswersAndBadIdsFail)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/wallet/transfers"),
                           devbackend::ScriptedAnswer::json(200, Json{{"credit_id", "c"}, {"currency", "credits"},
                                                                      {"amount", 1}, {"balance_after", 3}}));
    EXPECT_THROW(test::waitForTask(service.transfer(1, QStringLiteral("credits"), QStringLiteral("x"), std::nullopt,
                                                    bo.userId, std::nullopt)),
                 RecordFormatError);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wallet/balances"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW(test::waitForTask(service.getWallet(std::nullopt)), JsonFormatError);
    backend->clearOverrides();

    backend->clearRequestLog();
    for (const char* id : {"", ".", "..", "a/b"}) {
        const BackendApiException bad = refusal(service.undoAward(QString::fromLatin1(id)));
        EXPECT_EQ(bad.code(), QStringLiteral("not_found")) << id;
    }
    EXPECT_TRUE(backend->requestLog().isEmpty()) << "nothing was sent";

    token.reset();
    EXPECT_EQ(refusal(service.claimWelcome()).code(), QStringLiteral("not_authenticated"));
}

} // namespace
} // namespace tolvik
