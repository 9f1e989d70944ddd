#include "models/agent_turns/agent_budget_notice.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

#include <limits>

namespace tolvik {
namespace {

class AgentBudgetNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _locale = QLocale();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override
    {
        QLocale::setDefault(_locale);
        setLocalTimeZoneForTesting(QTimeZone());
    }

    static Instant at(const char* iso) { return *parseIsoStrict(QString::fromLatin1(iso)); }

    QLocale _locale;
};

Json budgetEvent(const char* json)
{
    return *parseJson(QString::fromUtf8(json));
}

TEST_F(AgentBudgetNoticeTest, ReadsOnlyTheScopesItKnowsWithWhatTheyNeed)
{
    struct Case
    {
        const char* json;
        bool personal;
        bool workspace;
    };
    const Case cases[] = {
        {R"({"resets_at":"2026-03-01T00:00:00Z","used_percent":80})", true, false},
        {R"({"scope":"personal","resets_at":"2026-03-01T00:00:00Z","used_percent":80})", true, false},
        {R"({"scope":"team","resets_at":"2026-03-01T00:00:00Z","used_percent":80,"workspace_id":"w"})", false, false},
        {R"({"scope":"personal","resets_at":"soon","used_percent":80})", false, false},
        {R"({"scope":"personal","used_percent":80})", false, false},
        {R"({"scope":"personal","resets_at":"2026-03-01T00:00:00Z","used_percent":"80"})", false, false},
        {R"({"scope":"workspace","workspace_id":"w1"})", false, true},
        {R"({"scope":"workspace","workspace_id":""})", false, false},
        {R"({"scope":"workspace"})", false, false},
        {R"({"scope":7,"resets_at":"2026-03-01T00:00:00Z","used_percent":80})", false, false},
        {R"([])", false, false},
    };
    for (const Case& c : cases) {
        const auto notice = AgentBudgetNotice::fromEvent(budgetEvent(c.json));
        EXPECT_EQ(notice && notice->personal(), c.personal) << c.json;
        EXPECT_EQ(notice && notice->workspace(), c.workspace) << c.json;
    }
}

TEST_F(AgentBudgetNoticeTest, PersonalWarningCutsThePercentAndExpiresAtTheReset)
{
    const auto notice = AgentBudgetNotice::fromEvent(
        budgetEvent(R"({"scope":"personal","resets_at":"2026-03-05T12:00:00Z","used_percent":85.9,"blocked":"yes"})"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->blocked()) << "only the value true blocks";
    EXPECT_EQ(notice->personal()->usedPercent, 85);
    EXPECT_EQ(notice->text(at("2026-03-01T00:00:00Z")),
              QStringLiteral("You've used 85% of this month's AI budget. It resets on Mar 5."));
    EXPECT_EQ(notice->text(at("2026-03-05T12:00:00Z")), std::nullopt);
    EXPECT_EQ(notice->text(at("2026-04-01T00:00:00Z")), std::nullopt);

    // A share beyond what an integer holds is kept at the largest, never wrapped.
    const auto huge = AgentBudgetNotice::fromEvent(
        budgetEvent(R"({"resets_at":"2026-03-05T12:00:00Z","used_percent":1e12})"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->personal()->usedPercent, std::numeric_limits<int>::max());
}

TEST_F(AgentBudgetNoticeTest, BlockedPersonalNoticeShowsTheUtcResetDateInEveryZone)
{
    const auto notice = AgentBudgetNotice::fromEvent(
        budgetEvent(R"({"resets_at":"2026-03-01T00:00:00Z","used_percent":100,"blocked":true})"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->blocked());
    for (const char* zone : {"America/Los_Angeles", "Pacific/Auckland", "UTC"}) {
        setLocalTimeZoneForTesting(QTimeZone(zone));
        EXPECT_EQ(notice->text(at("2026-02-20T00:00:00Z")),
                  QStringLiteral("Your message wasn't answered: you've used this month's AI budget. It resets on Mar 1."))
            << zone;
    }
}

TEST_F(AgentBudgetNoticeTest, WorkspaceSentencesNameAdminsOnlyForViewersWhoCannotRaise)
{
    const QString limit = QStringLiteral("Your message wasn't answered: this workspace has reached its monthly AI limit.");
    const QString ceiling = QStringLiteral(
        "Your message wasn't answered: this workspace has reached the most AI this server allows it this month.");
    struct Case
    {
        const char* json;
        QString text;
    };
    const Case cases[] = {
        {R"({"scope":"workspace","workspace_id":"w","admins":["Ana","",3,"Bo","Cy"]})",
         limit + QStringLiteral(" Ask Ana, Bo and Cy to raise it.")},
        {R"({"scope":"workspace","workspace_id":"w","admins":["Ana"],"ceiling_binds":true})",
         ceiling + QStringLiteral(" Its admins are Ana.")},
        {R"({"scope":"workspace","workspace_id":"w","admins":["Ana"],"can_raise":true})", limit},
        {R"({"scope":"workspace","workspace_id":"w","admins":"Ana"})", limit},
        {R"({"scope":"workspace","workspace_id":"w","ceiling_binds":true})", ceiling},
    };
    for (const Case& c : cases) {
        const auto notice = AgentBudgetNotice::fromEvent(budgetEvent(c.json));
        ASSERT_TRUE(notice) << c.json;
        EXPECT_TRUE(notice->blocked());
        EXPECT_EQ(notice->text(at("2026-03-01T00:00:00Z")), c.text) << c.json;
    }
}

} // namespace
} // namespace tolvik
