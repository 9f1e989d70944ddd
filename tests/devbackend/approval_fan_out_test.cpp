// An approval answered by one person settles for everyone it waited on: the agent reply that
// waited goes on and says who answered, every "Needs you" list holding it lets go of it, and a
// second answer is refused with the first one's decision.
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class ApprovalFanOutTest : public ::testing::Test
{
protected:
    ApprovalFanOutTest()
    {
        seeded = server->seedDemo(QStringLiteral("demo-pass-fan-out"));
        demoToken = server->signIn(seeded.demoUserId);
        adaToken = server->signIn(seeded.secondUserId);
        for (const auto& room : server->store().roomsOfUser(seeded.demoUserId)) {
            if (room.name == QLatin1String("Agent desk"))
                desk = room.id;
        }
    }

    // The inbox events of `type` the user got since the last call, oldest first.
    QList<Json> newEvents(const QString& userId, const char* type)
    {
        QList<Json> found;
        const QList<QPair<QString, Json>> all = server->store().inboxAfter(userId, 0, 0, 100000);
        qsizetype& seen = _seen[QString::fromLatin1(type) + userId];
        for (qsizetype i = seen; i < all.size(); ++i) {
            if (all[i].second.value("type", std::string()) == type)
                found.append(all[i].second.at("data"));
        }
        seen = all.size();
        return found;
    }

    std::optional<Json> deskMessage(const std::function<bool(const Json&)>& match)
    {
        for (const Json& row : server->store().roomMessages(desk, 0, 0, 500, true))
            if (match(row))
                return row;
        return std::nullopt;
    }

    bool lists(const QString& token, const std::string& itemId)
    {
        const HttpResult page = http.get(QStringLiteral("/api/v1/attention"), token);
        EXPECT_EQ(page.status, 200) << page.body.left(400).toStdString();
        const Json body = page.json();
        for (const Json& item : body["items"])
            if (item.value("id", std::string()) == itemId)
                return true;
        return false;
    }

    FakeClock clock;
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    devbackend::SeedSummary seeded;
    QString demoToken, adaToken, desk;
    QHash<QString, qsizetype> _seen;
};

TEST_F(ApprovalFanOutTest, AReplyThatWaitedGoesOnForEveryMemberAndSaysWhoAnswered)
{
    ASSERT_FALSE(desk.isEmpty());
    const auto waiting = [](const Json& row) { return row.value("generation_status", std::string()) == "needs_input"; };
    const std::optional<Json> before = deskMessage(waiting);
    ASSERT_TRUE(before);
    const std::string replyId = (*before)["id"];
    newEvents(seeded.demoUserId, "chat.message.updated");
    newEvents(seeded.demoUserId, "chat.message");

    const HttpResult sent = http.postJson(QStringLiteral("/api/v1/approvals/demo-approval-note/approve"),
                                          Json{{"execute", true}}, adaToken);
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(sent.json()["decided_by"], seeded.secondUserId.toStdString());

    // At once: the reply streams again and the room is told who answered and how.
    QList<Json> updates = newEvents(seeded.demoUserId, "chat.message.updated");
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.last()["id"], replyId);
    EXPECT_EQ(updates.last()["generation_status"], "streaming");
    EXPECT_TRUE(updates.last()["actions"].empty());
    const QList<Json> said = newEvents(seeded.demoUserId, "chat.message");
    ASSERT_EQ(said.size(), 1);
    const Json& outcome = said.first()["ai_context"]["approval_outcome"];
    EXPECT_EQ(outcome["approval_id"], "demo-approval-note");
    EXPECT_EQ(outcome["status"], "approved");
    EXPECT_EQ(outcome["decided_by"], seeded.secondUserId.toStdString());
    EXPECT_EQ(said.first()["content"], "Ada Lind approved: Send.");

    // A step later the turn ends.
    clock.advanceMs(1500);
    updates = newEvents(seeded.demoUserId, "chat.message.updated");
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.last()["id"], replyId);
    EXPECT_EQ(updates.last()["generation_status"], "complete");
    EXPECT_FALSE(deskMessage(waiting));

    // The demo user's own answer now is refused with Ada's decision.
    const HttpResult late = http.postJson(QStringLiteral("/api/v1/approvals/demo-approval-note/reject"), Json::object(),
                                          demoToken);
    EXPECT_EQ(late.status, 409);
    const Json refusal = late.json();
    EXPECT_EQ(refusal["error"]["message"], "Approval already answered");
    EXPECT_EQ(refusal["error"]["details"]["decision"]["decided_by_name"], "Ada Lind");
    EXPECT_EQ(refusal["error"]["details"]["decision"]["status"], "approved");
}

TEST_F(ApprovalFanOutTest, EveryListHoldingTheApprovalLetsGoOfItAsAnsweredByThePersonWhoDid)
{
    ASSERT_TRUE(lists(demoToken, "att-approval"));
    ASSERT_TRUE(lists(adaToken, "att-approval"));
    newEvents(seeded.demoUserId, "attention.changed");

    ASSERT_EQ(http.postJson(QStringLiteral("/api/v1/approvals/apr-1/approve"), Json{{"execute", true}}, adaToken).status, 200);
    EXPECT_FALSE(lists(adaToken, "att-approval"));
    EXPECT_FALSE(lists(demoToken, "att-approval"));
    const QList<Json> told = newEvents(seeded.demoUserId, "attention.changed");
    ASSERT_EQ(told.size(), 1);
    ASSERT_EQ(told.first()["settled"].size(), 1u);
    const Json& settled = told.first()["settled"][0];
    EXPECT_EQ(settled["item_id"], "att-approval");
    EXPECT_EQ(settled["decision"], "approved");
    EXPECT_EQ(settled["answered_by"]["name"], "Ada Lind");

    // A list first read after the answer never shows it.
    const QString noor = server->store().userByEmail(QStringLiteral("noor@tolvik.local"))->id;
    const QString noorsToken = server->signIn(noor);
    EXPECT_FALSE(lists(noorsToken, "att-approval"));
    EXPECT_TRUE(lists(noorsToken, "att-ask"));
}

} // namespace
} // namespace tolvik::test
