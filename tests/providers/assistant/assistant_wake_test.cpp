#include "providers/assistant/assistant_wake.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/assistant/own_assistant.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "services/auth/session_manager.h"
#include "services/chat/chat_service_errors.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {

namespace {

inline const Provider<ValueNotifier<std::optional<QString>>> wakeTestUserProvider{
    "wakeTestUserProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

AgentWake wakeOf(const char* when, const char* notWhen)
{
    return AgentWake{QString::fromUtf8(when), QString::fromUtf8(notWhen)};
}

Json wakeAnswer(const AgentWake& wake)
{
    Json answer = Json::object();
    answer["wake"] = wake.toJson();
    return answer;
}

} // namespace

// One wake call the test answers by hand.
struct WakeTestCall
{
    QString actorId;
    AgentWake wake;
    Completer<Json> answer;
};

// Ann is signed in; the wake call is scripted so a test decides when each call ends.
class AssistantWakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssistantWakeCall call{[this](QString actorId, AgentWake wake) -> QCoro::Task<Json> {
            if (failAtOnce)
                throw RoomCommandException(500, *failAtOnce);
            calls.push_back(std::make_shared<WakeTestCall>(WakeTestCall{actorId, wake, Completer<Json>()}));
            const Completer<Json> answer = calls.back()->answer;
            co_return co_await answer.task();
        }};
        scope = std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{
                        ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(wakeTestUserProvider); }),
                        assistantWakeCallProvider.overrideWithValue(call),
                        gatewayConnectProvider.overrideWithValue(GatewayConnect{[](std::function<void()>) {
                            return std::function<void()>([] {});
                        }}),
                        assistantHomeEventsProvider.overrideWithValue(AssistantHomeEvents{[](std::function<void(int)>) {
                            return std::function<void()>([] {});
                        }}),
                        assistantWakeProvider.overrideWith([this](StateContainer& c) {
                            return std::make_unique<AssistantWakeNotifier>(c, &sessions);
                        }),
                    });
        signIn(QStringLiteral("ann"));
    }
    void TearDown() override
    {
        for (const auto& call : calls)
            call->answer.complete(Json::object());
        test::drainEvents(10);
        scope.reset();
    }

    void signIn(const std::optional<QString>& user) { scope->read(wakeTestUserProvider).setState(user); }
    AssistantWakeNotifier& holder() { return scope->read(assistantWakeProvider); }
    const AssistantWakeState& now() { return holder().state(); }
    // Starts a save; its completion is remembered in `done`.
    void save(const AgentWake& wake)
    {
        auto flag = std::make_shared<bool>(false);
        done.push_back(flag);
        spawn([](AssistantWakeNotifier* h, AgentWake w, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            co_await h->save(w);
            *finished = true;
        }(&holder(), wake, flag), "wake test save");
    }
    void settle() { test::drainEvents(10); }
    std::optional<AgentWake> storedWake(const QString& user)
    {
        const std::optional<Json> stored = sessions.getOwnAssistantWake(user);
        if (!stored || !stored->contains("wake"))
            return std::nullopt;
        return AgentWake::fromJson((*stored)["wake"]);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    SessionManager sessions{&prefs};
    StateContainer window;
    std::unique_ptr<StateContainer> scope;
    std::vector<std::shared_ptr<WakeTestCall>> calls;
    std::vector<std::shared_ptr<bool>> done;
    const AgentWake known = wakeOf("invoices", "stand-ups");
    std::optional<QString> failAtOnce;
};

TEST(AgentWakeRecord, ReadsOnlyTextsAndCountsTrimmedLength)
{
    EXPECT_EQ(AgentWake::fromJson(Json::parse(R"({"when":"a","not_when":"b"})")), wakeOf("a", "b"));
    EXPECT_EQ(AgentWake::fromJson(Json::parse(R"({"when":5,"not_when":null})")), AgentWake{});
    EXPECT_EQ(AgentWake::fromJson(Json::parse(R"(["when"])")), AgentWake{});
    EXPECT_EQ(toJsonString(AgentWake{}.toJson()), QStringLiteral(R"({"when":"","not_when":""})"));

    const QString five = QString(500, QLatin1Char('x'));
    EXPECT_TRUE((AgentWake{QStringLiteral("  ") + five + QStringLiteral("\n"), QString()}).isValid());
    EXPECT_FALSE((AgentWake{five + QLatin1Char('y'), QString()}).isValid());
    EXPECT_FALSE((AgentWake{QString(), five + QLatin1Char('y')}).isValid());
    EXPECT_TRUE(wakeOf(" a ", "b\n").sameAs(wakeOf("a", " b")));
    EXPECT_FALSE(wakeOf("a", "b").sameAs(wakeOf("b", "a")));
}

TEST_F(AssistantWakeTest, SavesWhileOneRunsSendTheFirstThenOnlyTheNewest)
{
    holder().observe(QStringLiteral("a-1"), known.toJson());
    save(wakeOf("first", ""));
    save(wakeOf("second", ""));
    save(wakeOf("third", ""));
    settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->wake, wakeOf("first", ""));
    EXPECT_EQ(now().status, WakeSaveStatus::saving);
    EXPECT_EQ(now().draft, wakeOf("third", ""));
    EXPECT_EQ(now().wake, known);

    calls[0]->answer.complete(wakeAnswer(wakeOf("first", "")));
    settle();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]->wake, wakeOf("third", ""));
    // The first answer is neither shown nor stored while newer rules wait.
    EXPECT_EQ(now().wake, known);
    EXPECT_EQ(storedWake(QStringLiteral("ann")), known);
    EXPECT_FALSE(*done[0]);

    calls[1]->answer.complete(wakeAnswer(wakeOf("third", "")));
    settle();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(now(), (AssistantWakeState{QStringLiteral("a-1"), wakeOf("third", ""), std::nullopt,
                                         WakeSaveStatus::idle, std::nullopt}));
    EXPECT_EQ(storedWake(QStringLiteral("ann")), wakeOf("third", ""));
    for (const auto& finished : done)
        EXPECT_TRUE(*finished);
}

TEST_F(AssistantWakeTest, TheAnswersWakeIsWhatIsKnownAfterward)
{
    struct Case
    {
        const char* what;
        Json answer;
        AgentWake known;
    };
    const Case cases[] = {
        {"stored rules", Json::parse(R"({"wake":{"when":"server says","not_when":""}})"), wakeOf("server says", "")},
        {"no wake", Json::parse(R"({"actor_id":"a-1"})"), AgentWake{}},
        {"null wake", Json::parse(R"({"wake":null})"), AgentWake{}},
        {"wake not an object", Json::parse(R"({"wake":"x"})"), AgentWake{}},
    };
    for (const Case& c : cases) {
        holder().observe(QStringLiteral("a-1"), known.toJson());
        save(wakeOf("typed", ""));
        settle();
        ASSERT_FALSE(calls.empty()) << c.what;
        calls.back()->answer.complete(c.answer);
        settle();
        EXPECT_EQ(now().wake, c.known) << c.what;
        EXPECT_EQ(now().status, WakeSaveStatus::idle) << c.what;
    }
}

TEST_F(AssistantWakeTest, AFailedSaveKeepsItsDraftUntilRetriedOrAnotherAssistantComes)
{
    holder().observe(QStringLiteral("a-1"), known.toJson());
    save(wakeOf("typed", ""));
    settle();
    ASSERT_EQ(calls.size(), 1u);
    calls[0]->answer.fail(RoomCommandException(422, QStringLiteral("Rules are too vague")));
    settle();
    EXPECT_EQ(now(), (AssistantWakeState{QStringLiteral("a-1"), known, wakeOf("typed", ""), WakeSaveStatus::failed,
                                         QStringLiteral("Rules are too vague")}));
    EXPECT_EQ(storedWake(QStringLiteral("ann")), known);

    // A home of the same assistant leaves the failed draft on screen.
    holder().observe(QStringLiteral("a-1"), wakeOf("from home", "").toJson());
    EXPECT_EQ(now().status, WakeSaveStatus::failed);
    EXPECT_EQ(now().draft, wakeOf("typed", ""));
    EXPECT_EQ(now().wake, known);

    // The same rules again are a retry, so they are sent.
    save(wakeOf("typed", ""));
    settle();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(now().status, WakeSaveStatus::saving);
    calls[1]->answer.fail(std::runtime_error("connection refused"));
    settle();
    EXPECT_EQ(now().error, QStringLiteral("connection refused"));

    // Another assistant's rules replace the failure.
    holder().observe(QStringLiteral("a-2"), wakeOf("other", "").toJson());
    EXPECT_EQ(now(), (AssistantWakeState{QStringLiteral("a-2"), wakeOf("other", ""), std::nullopt,
                                         WakeSaveStatus::idle, std::nullopt}));
}

TEST_F(AssistantWakeTest, RulesThatChangeNothingOrBreakTheLimitAreNotSent)
{
    // No assistant known yet: nothing to save to.
    save(wakeOf("early", ""));
    settle();
    EXPECT_TRUE(calls.empty());

    holder().observe(QStringLiteral("a-1"), known.toJson());
    const AssistantWakeState before = now();
    save(wakeOf("  invoices\n", " stand-ups "));
    save(AgentWake{QString(501, QLatin1Char('x')), QStringLiteral("fine")});
    settle();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(now(), before);
    for (const auto& finished : done)
        EXPECT_TRUE(*finished);

    // While a save runs, its rules are the target: the same again joins it.
    save(wakeOf("new", ""));
    save(wakeOf(" new ", ""));
    settle();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_FALSE(*done.back());
    calls[0]->answer.complete(wakeAnswer(wakeOf("new", "")));
    settle();
    EXPECT_TRUE(*done.back());
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(AssistantWakeTest, StartsFromTheStoredRulesOfEachUserAndDropsLateAnswers)
{
    sessions.saveOwnAssistantWake(QStringLiteral("bo"),
                                  Json::parse(R"({"actor_id":"a-bo","wake":{"when":"bo's","not_when":""}})"));
    sessions.saveOwnAssistantWake(QStringLiteral("cy"), Json::parse(R"({"wake":{"when":"orphan","not_when":""}})"));

    holder().observe(QStringLiteral("a-1"), known.toJson());
    save(wakeOf("ann typed", ""));
    settle();
    ASSERT_EQ(calls.size(), 1u);

    signIn(QStringLiteral("bo"));
    EXPECT_EQ(now(), (AssistantWakeState{QStringLiteral("a-bo"), wakeOf("bo's", ""), std::nullopt,
                                         WakeSaveStatus::idle, std::nullopt}));
    // Ann's call ends after the switch: nothing of it reaches Bo or Ann's store.
    calls[0]->answer.complete(wakeAnswer(wakeOf("ann typed", "")));
    settle();
    EXPECT_EQ(now().wake, wakeOf("bo's", ""));
    EXPECT_EQ(storedWake(QStringLiteral("ann")), known);
    EXPECT_TRUE(*done[0]);

    // A stored object without an actor id is ignored; signed out is empty.
    signIn(QStringLiteral("cy"));
    EXPECT_EQ(now(), AssistantWakeState{});
    signIn(std::nullopt);
    EXPECT_EQ(now(), AssistantWakeState{});
}

TEST_F(AssistantWakeTest, QueuedSavesSurviveACallThatFailsWithoutWaiting)
{
    failAtOnce = QStringLiteral("refused at once");
    holder().observe(QStringLiteral("a-1"), known.toJson());
    test::waitForTask(holder().save(wakeOf("typed", "")));
    EXPECT_EQ(now().status, WakeSaveStatus::failed);
    EXPECT_EQ(now().error, QStringLiteral("refused at once"));

    // The name is saved the same way.
    const AssistantRenameCall refusing{[](QString, QString) -> QCoro::Task<Json> {
        throw RoomCommandException(409, QStringLiteral("That name is taken."));
        co_return Json();
    }};
    StateContainer names(*scope, {assistantRenameCallProvider.overrideWithValue(refusing),
                                  signedInUserNameProvider.overrideWithValue(std::optional<QString>(QStringLiteral("Ann"))),
                                  assistantRosterLabelsProvider.overrideWithValue(AssistantRosterLabels{})});
    OwnAssistantNotifier own(names, &sessions);
    own.observeActorId(QStringLiteral("a-1"));
    test::waitForTask(own.rename(QStringLiteral("Pixel")));
    EXPECT_EQ(own.state().renameStatus, AssistantRenameStatus::failed);
    EXPECT_EQ(own.state().renameError, QStringLiteral("That name is taken."));
    own.dispose();
}

TEST_F(AssistantWakeTest, TheOwnAssistantHandsOverTheHomesRulesOnlyWhenTheKeyIsThere)
{
    OwnAssistantNotifier own(*scope, &sessions);
    Json home = Json::parse(R"({"metadata":{"assistant_home":{"primary_agent_actor_id":"a-1"}},
                                "agent_wake":{"when":"from home","not_when":"x"}})");
    own.observeHome(home, own.generation());
    EXPECT_EQ(now().actorId, QStringLiteral("a-1"));
    EXPECT_EQ(now().wake, wakeOf("from home", "x"));

    home.erase("agent_wake");
    own.observeHome(home, own.generation());
    EXPECT_EQ(now().wake, wakeOf("from home", "x"));
    own.dispose();
}

} // namespace tolvik
