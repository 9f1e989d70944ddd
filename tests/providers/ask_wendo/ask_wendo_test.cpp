#include "providers/ask_wendo/ask_wendo.h"
#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/presence/presence_providers.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/drafts/drafts_notifier.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "support/fixtures/ask_wendo_fixture.h"
#include "support/fixtures/own_assistant_known.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

std::optional<QString> askWendoFailureOf(const std::function<QCoro::Task<void>()>& work)
{
    try {
        test::waitForTask(work());
    } catch (const AskWendoFailure& failure) {
        return failure.message();
    }
    return std::nullopt;
}

} // namespace

TEST(WendoPromptContent, AddressesTheAssistantByTheNameOthersSee)
{
    struct Case
    {
        QString agentType;
        std::optional<QString> owner;
        QString prompt;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("wendo"), QStringLiteral("Ann"), QStringLiteral("  what is due?\n"),
         QStringLiteral("@[agent:a-1:Ann's Wendo] what is due?")},
        {QStringLiteral("research_agent"), QStringLiteral("Ann"), QStringLiteral("dig"),
         QStringLiteral("@[agent:a-1:Ann's Research Agent] dig")},
        {QStringLiteral("wendo"), std::nullopt, QStringLiteral("hi"), QStringLiteral("@[agent:a-1:Wendo] hi")},
        // The label is escaped as every token's is.
        {QStringLiteral("wendo"), QStringLiteral("A:n]"), QStringLiteral("hi"),
         QStringLiteral("@[agent:a-1:A\\:n\\]'s Wendo] hi")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wendoPromptContent(QStringLiteral("a-1"), c.agentType, c.owner, c.prompt), c.expected) << c.expected.toStdString();
}

TEST(DraftsOffered, NeverWipeWhatTheUserTyped)
{
    struct Case
    {
        const char* draft;
        const char* offered;
        const char* result;
    };
    const Case cases[] = {
        {"", "Ask Wendo", "Ask Wendo"},
        {"Ask Wendo", "Ask Wendo", "Ask Wendo"},
        {"half a thought", "Ask Wendo", "Ask Wendo\nhalf a thought"},
    };
    for (const Case& c : cases) {
        DraftsNotifier drafts;
        drafts.setText(QStringLiteral("r"), QString::fromUtf8(c.draft));
        drafts.offerText(QStringLiteral("r"), QString::fromUtf8(c.offered));
        EXPECT_EQ(drafts.state().draftsByChatId.value(QStringLiteral("r")), QString::fromUtf8(c.result)) << c.draft;
    }
}

// Ada is signed in with her chat holder over the stand-in; her assistant is a
// stand-in account so threads can seat it.
class AskWendoTest : public AskWendoFixture
{
protected:
    ChatRoom room() { return chatHolderRoom(roomId); }
    QString draftOf(const QString& id) { return scope->read(draftsNotifierProvider).state().draftsByChatId.value(id); }
    QString expectedContent(const QString& prompt)
    {
        return QStringLiteral("@[agent:") + wendo.userId + QStringLiteral(":Ada's Wendo] ") + prompt;
    }
    Json lastSendBody()
    {
        const auto sends = backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST");
        return sends.isEmpty() ? Json() : Json::parse(sends.last().body.toStdString());
    }

};

TEST_F(AskWendoTest, APromptGoesThroughTheOutboxAndJoinsTheRoomsCache)
{
    AccountCheck same = accountCheck(*scope);
    test::waitForTask(sendPromptToWendo(*ask, room(), QStringLiteral("  what is due? "), same));
    quiesce();
    ASSERT_EQ(sendRequests(), 1);
    const Json body = lastSendBody();
    EXPECT_EQ(QString::fromStdString(body["content"].get<std::string>()), expectedContent(QStringLiteral("what is due?")));
    // The assistant's own mention comes first.
    ASSERT_TRUE(body["mentions"].is_array() && !body["mentions"].empty());
    EXPECT_EQ(QString::fromStdString(body["mentions"][0]["user_id"].get<std::string>()), wendo.userId);
    EXPECT_EQ(body["mentions"][0]["start"], 0);
    const QString id = QString::fromStdString(body["id"].get<std::string>());
    EXPECT_TRUE(adaSession->outbox().hasLanded(id));
    EXPECT_TRUE(cachedRow(roomId, id));
}

TEST_F(AskWendoTest, ATurnContextTravelsUnchangedOutsideTheOutbox)
{
    const Json turn = Json::parse(R"({"source":"tracker","day":"2026-12-19","cards":[1,2]})");
    test::waitForTask(sendPromptToWendo(*ask, room(), QStringLiteral("plan my day"), accountCheck(*scope), turn));
    quiesce();
    ASSERT_EQ(sendRequests(), 1);
    const Json body = lastSendBody();
    EXPECT_EQ(body["turn_context"], turn);
    EXPECT_FALSE(adaSession->outbox().hasLanded(QString::fromStdString(body["id"].get<std::string>())));
    EXPECT_TRUE(cachedRow(roomId, QString::fromStdString(body["id"].get<std::string>())));
}

TEST_F(AskWendoTest, ARefusedSendWaitsInTheComposerAboveWhatWasTyped)
{
    scope->read(draftsNotifierProvider).setText(roomId, QStringLiteral("half a thought"));
    for (const bool withTurn : {false, true}) {
        refuseSends(403, Json{{"detail", "Not allowed"}});
        const std::optional<Json> turn = withTurn ? std::optional<Json>(Json::object()) : std::nullopt;
        const std::optional<QString> failure = askWendoFailureOf([&] {
            return sendPromptToWendo(*ask, room(), QStringLiteral("summarise"), accountCheck(*scope), turn);
        });
        EXPECT_EQ(failure, QStringLiteral("Couldn't send that to Wendo. It's waiting in the conversation.")) << withTurn;
        EXPECT_EQ(draftOf(roomId), expectedContent(QStringLiteral("summarise")) + QStringLiteral("\nhalf a thought"))
            << withTurn;
        scope->read(draftsNotifierProvider).setText(roomId, QStringLiteral("half a thought"));
    }
    quiesce();
}

TEST_F(AskWendoTest, SharedChecksFailWithTheirSentences)
{
    // Another account by the time the work starts.
    const std::optional<QString> switched = askWendoFailureOf(
        [&] { return sendPromptToWendo(*ask, room(), QStringLiteral("x"), [] { return false; }); });
    EXPECT_EQ(switched, QStringLiteral("You've switched accounts."));

    AskWendoCalls noAssistant = calls;
    noAssistant.resolveAssistantId = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    calls = noAssistant;
    for (const auto& work : std::vector<std::function<QCoro::Task<void>()>>{
             [&]() -> QCoro::Task<void> { co_await sendPromptToWendo(*ask, room(), QStringLiteral("x"), accountCheck(*scope)); },
             [&]() -> QCoro::Task<void> {
                 WendoSubject subject{QStringLiteral("t-1"), std::nullopt};
                 co_await openWendoThread(*ask, std::move(subject));
             },
             [&]() -> QCoro::Task<void> { co_await stageWendoDraft(*ask, QStringLiteral("t-1"), QStringLiteral("x")); }})
        EXPECT_EQ(askWendoFailureOf(work), QStringLiteral("Could not reach Wendo. Check your connection."));
    EXPECT_EQ(sendRequests(), 0);
}

TEST_F(AskWendoTest, APrivateThreadIsNamedAfterTheSubjectAndListed)
{
    const ChatRoom thread =
        test::waitForTask(openWendoThread(*ask, WendoSubject{QStringLiteral("goal-1"), QStringLiteral("New goal")}));
    quiesce();
    EXPECT_EQ(thread.name, QStringLiteral("New goal"));
    EXPECT_TRUE(thread.parentRoomId);
    const std::optional<ChatRoom> listed = listedRoom(rooms().state().chatRooms, thread.id);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name, QStringLiteral("New goal"));
    // The parent (the task's room) was loaded into the list too.
    EXPECT_TRUE(listedRoom(rooms().state().chatRooms, *thread.parentRoomId));
    const auto created = backend->requestsTo(QStringLiteral("/api/v1/chat/task-thread"), "POST");
    ASSERT_EQ(created.size(), 1);
    const Json body = Json::parse(created.first().body.toStdString());
    EXPECT_EQ(body["private"], true);
    EXPECT_EQ(body["seat_actor_ids"], Json::array({wendo.userId.toStdString()}));
    EXPECT_EQ(sendRequests(), 0);

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/task-thread"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    const std::optional<QString> failure = askWendoFailureOf(
        [&]() -> QCoro::Task<void> {
            WendoSubject subject{QStringLiteral("goal-1"), std::nullopt};
            co_await openWendoThread(*ask, std::move(subject));
        });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Couldn't open a conversation with Wendo: "))) << failure->toStdString();
}

TEST_F(AskWendoTest, StagingPreparesAPendingThreadAndSendsNothing)
{
    const ChatRoom thread = test::waitForTask(stageWendoDraft(*ask, QStringLiteral("task-9"), QStringLiteral("  remind me ")));
    quiesce();
    EXPECT_TRUE(thread.id.startsWith(QStringLiteral("pending-standalone:")));
    EXPECT_EQ(draftOf(thread.id), QStringLiteral("remind me "));
    EXPECT_EQ(scope->read(pendingThreadSeatsProvider).state().value(thread.id), QStringList{wendo.userId});
    EXPECT_EQ(scope->read(pendingThreadTasksProvider).state().value(thread.id), QStringLiteral("task-9"));
    EXPECT_EQ(sendRequests(), 0);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/task-thread"), "POST").isEmpty());

    // Without a task room there is nothing to stage under.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/task-room"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    const std::optional<QString> failure = askWendoFailureOf(
        [&]() -> QCoro::Task<void> { co_await stageWendoDraft(*ask, QStringLiteral("task-10"), QStringLiteral("x")); });
    EXPECT_EQ(failure, QStringLiteral("Couldn't open a conversation with Wendo. Please retry."));
}

} // namespace tolvik
