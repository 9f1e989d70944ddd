#include "screens/chat/views/room/agent_budget_strip.h"

#include "providers/agents/agent_budget_notifier.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "widgets/chat/composer/composer_controls.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QPushButton>

namespace tolvik {
namespace {

class AgentBudgetStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _locale = QLocale();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override { QLocale::setDefault(_locale); }

    void notify(const QString& room, const char* json)
    {
        state.read(agentBudgetProvider).apply(room, *parseJson(QString::fromUtf8(json)));
    }

    test::FakeClock clock{*parseIsoStrict(u"2026-02-28T23:00:00Z")};
    StateContainer state;
    QLocale _locale;
};

TEST_F(AgentBudgetStripTest, ShowsTheRoomsNoticeAndLeavesOnceAPersonalBudgetResets)
{
    AgentBudgetStrip strip(state, QStringLiteral("r1"));
    EXPECT_EQ(strip.notice(), nullptr);
    notify(QStringLiteral("r2"), R"({"resets_at":"2026-03-01T00:00:00Z","used_percent":85.9})");
    EXPECT_EQ(strip.notice(), nullptr) << "another room's notice";

    notify(QStringLiteral("r1"), R"({"resets_at":"2026-03-01T00:00:00Z","used_percent":85.9})");
    ASSERT_NE(strip.notice(), nullptr);
    EXPECT_EQ(strip.notice()->text(), QStringLiteral("You've used 85% of this month's AI budget. It resets on Mar 1."));
    EXPECT_EQ(strip.notice()->actionButton(), nullptr);

    clock.advanceMs(60 * 60 * 1000 + 1000);
    EXPECT_EQ(strip.notice(), nullptr) << "expired at its reset time";

    strip.setRoomId(QStringLiteral("r3"));
    notify(QStringLiteral("r3"), R"({"scope":"workspace","workspace_id":"w1"})");
    ASSERT_NE(strip.notice(), nullptr);
    EXPECT_EQ(strip.notice()->actionButton(), nullptr) << "no action without can_raise";
}

TEST_F(AgentBudgetStripTest, RaiseLimitOpensTheWorkspacesAiLimitForViewersWhoMayRaiseIt)
{
    std::optional<NotificationTarget> opened;
    AgentBudgetStrip strip(state, QStringLiteral("r1"), nullptr,
                           [&opened](const NotificationTarget& target) { opened = target; });
    notify(QStringLiteral("r1"), R"({"scope":"workspace","workspace_id":"w1","admins":["Ana"],"can_raise":true})");
    ASSERT_NE(strip.notice(), nullptr);
    EXPECT_EQ(strip.notice()->text(),
              QStringLiteral("Your message wasn't answered: this workspace has reached its monthly AI limit."));
    QPushButton* raise = strip.notice()->actionButton();
    ASSERT_NE(raise, nullptr);
    EXPECT_EQ(raise->text(), QStringLiteral("Raise limit"));
    raise->click();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->targetType, QStringLiteral("workspace_ai_limit"));
    EXPECT_EQ(opened->targetId, QStringLiteral("w1"));
    EXPECT_EQ(opened->workspaceId, QStringLiteral("w1"));
}

} // namespace
} // namespace tolvik
