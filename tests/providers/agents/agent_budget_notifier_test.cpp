#include "providers/agents/agent_budget_notifier.h"

#include "models/chat/messages/chat_message.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json budgetJson(const char* json)
{
    return *parseJson(QString::fromUtf8(json));
}

const char* const kWorkspaceBlock = R"({"scope":"workspace","workspace_id":"w1","admins":["Ana"]})";
const char* const kPersonalWarning = R"({"scope":"personal","resets_at":"2026-03-01T00:00:00Z","used_percent":90})";

Json acceptedTurn(const char* trigger, const char* state = "accepted")
{
    Json data = Json::object();
    data["state"] = state;
    data["trigger_message_id"] = trigger;
    data["actor_id"] = "scout";
    return data;
}

QHash<QString, QList<ChatMessage>> roomMessages(const QString& roomId)
{
    auto message = [](const char* id, const char* sender) {
        ChatMessage m;
        m.id = QString::fromLatin1(id);
        m.senderId = QString::fromLatin1(sender);
        return m;
    };
    return {{roomId, {message("m-mine", "me"), message("m-theirs", "kai")}}};
}

TEST(AgentBudgetNotifierTest, KeepsTheLatestNoticePerRoomAndIgnoresWhatYieldsNone)
{
    AgentBudgetNotifier budgets;
    int changes = 0;
    QObject::connect(&budgets, &StateNotifierBase::changed, [&changes] { ++changes; });
    budgets.apply(QStringLiteral("r1"), budgetJson(kPersonalWarning));
    budgets.apply(QStringLiteral("r1"), budgetJson(kWorkspaceBlock));
    budgets.apply(QStringLiteral("r2"), budgetJson(R"({"scope":"team","workspace_id":"w1"})"));
    budgets.apply(QString(), budgetJson(kWorkspaceBlock));
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(budgets.state().size(), 1);
    ASSERT_TRUE(budgets.state().value(QStringLiteral("r1")).workspace());
    budgets.clear();
    EXPECT_TRUE(budgets.state().isEmpty());
}

TEST(AgentBudgetNotifierTest, AcceptedTurnOfTheUsersOwnMessageLiftsOnlyABlockingNotice)
{
    const QString room = QStringLiteral("r1");
    const std::optional<QString> me = QStringLiteral("me");
    struct Case
    {
        const char* notice;
        Json turn;
        std::optional<QString> user;
        QString turnRoom;
        bool kept;
        const char* why;
    };
    const Case cases[] = {
        {kWorkspaceBlock, acceptedTurn("m-mine"), me, room, false, "own message accepted"},
        {kWorkspaceBlock, acceptedTurn("m-theirs"), me, room, true, "someone else's message"},
        {kWorkspaceBlock, acceptedTurn("m-mine", "declined"), me, room, true, "not accepted"},
        {kWorkspaceBlock, acceptedTurn("m-unknown"), me, room, true, "trigger not cached"},
        {kWorkspaceBlock, acceptedTurn("m-mine"), std::nullopt, room, true, "nobody signed in"},
        {kWorkspaceBlock, acceptedTurn("m-mine"), me, QStringLiteral("r2"), true, "another room"},
        {kPersonalWarning, acceptedTurn("m-mine"), me, room, true, "a warning is not blocking"},
        {R"({"resets_at":"2026-03-01T00:00:00Z","used_percent":100,"blocked":true})", acceptedTurn("m-mine"), me, room,
         false, "a blocked personal notice"},
    };
    for (const Case& c : cases) {
        AgentBudgetNotifier budgets;
        budgets.apply(room, budgetJson(c.notice));
        QHash<QString, QList<ChatMessage>> messages = roomMessages(room);
        messages.insert(QStringLiteral("r2"), messages.value(room));
        budgets.applyTurn(c.turnRoom, c.turn, c.user, messages);
        EXPECT_EQ(budgets.state().contains(room), c.kept) << c.why;
    }
}

TEST(AgentBudgetNotifierTest, ProviderFollowsTheInboxBudgetStream)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);
    AgentBudgetNotifier& budgets = window.state().read(agentBudgetProvider);
    session.inboxRouter().route(QStringLiteral("chat.agent.budget"), QStringLiteral("chat:r9"),
                                budgetJson(kWorkspaceBlock), QStringLiteral("me"));
    ASSERT_TRUE(budgets.state().contains(QStringLiteral("r9")));
    EXPECT_EQ(budgets.state().value(QStringLiteral("r9")).workspace()->workspaceId, QStringLiteral("w1"));
}

} // namespace
} // namespace tolvik
