#include "providers/time_tracking/tracker_wendo.h"

#include "providers/agent_turns/approval_calls.h"
#include "providers/time_tracking/tracker_main_actions.h"
#include "models/agents/approval_outcome.h"

#include "providers/agent_turns/approval_decisions.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/api/api_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/room_removals.h"
#include "support/fixtures/ask_wendo_fixture.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {

namespace {

// 2025-12-15T12:00:00Z: the same local day in every zone the tests run in.
constexpr qint64 kTrackerNoon = 1765800000;

ChatMessage trackerMessage(const QString& id, const QString& sender, const QString& content, qint64 second,
                           const Json& actions = Json())
{
    Json map{{"id", id.toStdString()},
             {"room_id", "r"},
             {"content", content.toStdString()},
             {"sender_id", sender.toStdString()},
             {"sender_name", "  "},
             {"created_at", formatWireTime(Instant::fromSeconds(kTrackerNoon + second)).toStdString()}};
    if (!actions.is_null())
        map["actions"] = actions;
    return ChatMessage::fromMap(map);
}

} // namespace

// Ada signed in over the stand-in with her assistant and its home room listed.
class TrackerWendoTest : public AskWendoFixture
{
protected:
    void SetUp() override
    {
        clock.setWallClock(Instant::fromSeconds(kTrackerNoon));
        AskWendoFixture::SetUp();
        homeId = backend->createRoom(QStringLiteral("assistant"), QStringLiteral("Wendo"), QString(), ada.userId,
                                     {ada.userId, wendo.userId});
        // A home held as a plain value: it loads nothing over the test's choice.
        tracking = std::make_unique<StateContainer>(
            *ask, std::vector<ProviderOverride>{assistantHomeRoomProvider.overrideWith([this](StateContainer&) {
                                                    return std::make_unique<AssistantHomeRoomNotifier>(
                                                        chatHolderRoom(homeId, ChatRoomType::assistant));
                                                }),
                                                assistantRoomTargetIdProvider.inScope()});
        const QString token = service->currentSession()->accessToken;
        api = std::make_unique<ApiService>(ApiService::Options{[token] { return std::optional<QString>(token); }});
    }
    void TearDown() override
    {
        tracker.reset();
        tracking.reset();
        AskWendoFixture::TearDown();
    }

    TrackerWendoHost host()
    {
        TrackerWendoHost made;
        made.onReconnect = [this](std::function<void()> hook) {
            reconnect = std::move(hook);
            return std::function<void()>([this] { reconnect = nullptr; });
        };
        made.chatService = chatService;
        made.startStandaloneThread = [this](StandaloneThreadRequest request) -> QCoro::Task<Json> {
            ++threadRequests;
            Json answer = co_await api->startStandaloneThread(std::move(request));
            if (duringCreation)
                duringCreation();
            co_return answer;
        };
        made.preferences = &prefs;
        made.slots = &slots;
        made.locale = QStringLiteral("en_US");
        made.removals = &roomRemovals;
        return made;
    }
    TrackerWendo& make()
    {
        tracker = std::make_unique<TrackerWendo>(*tracking, [this] { ++changes; }, host());
        test::waitForTask(tracker->load());
        quiesce();
        return *tracker;
    }
    // Follows the fixture's room as today's thread and shows `messages` as its cache.
    TrackerWendo& following(const QList<ChatMessage>& messages)
    {
        prefs.setString(TrackerWendo::threadKey(), QStringLiteral("2025-12-15|") + roomId);
        TrackerWendo& made = make();
        ask->read(messageCacheNotifierProvider).setCacheFor(roomId, messages);
        return made;
    }
    void ask_(TrackerWendo& wendoThread, const QString& text)
    {
        test::waitForTask(wendoThread.ask(text, {}, Json::object(), {}));
        quiesce();
    }

    std::unique_ptr<ApiService> api;
    std::unique_ptr<StateContainer> tracking;
    std::unique_ptr<TrackerWendo> tracker;
    std::function<void()> reconnect;
    std::function<void()> duringCreation;
    QString homeId;
    int threadRequests = 0;
    int changes = 0;
    RoomRemovals roomRemovals;
};

TEST_F(TrackerWendoTest, StoredValuesFollowOnlyTodaysWellFormedThread)
{
    struct Case
    {
        QString stored;
        bool follows;
    };
    const Case cases[] = {
        {QStringLiteral("2025-12-15|") + roomId, true},
        {QStringLiteral("2025-12-14|") + roomId, false},
        {roomId, false},
        {QStringLiteral("2025-12-15|") + roomId + QStringLiteral("|x"), false},
        {QStringLiteral("2025-12-15|"), false},
    };
    for (const Case& c : cases) {
        prefs.setString(TrackerWendo::threadKey(), c.stored);
        prefs.setString(TrackerWendo::readKey(), QStringLiteral("2025-12-15T09:30:00Z"));
        TrackerWendo& made = make();
        EXPECT_EQ(made.threadId().has_value(), c.follows) << c.stored.toStdString();
        EXPECT_EQ(made.readAt(), parseIsoStrict(u"2025-12-15T09:30:00Z"));
    }
    prefs.setString(TrackerWendo::readKey(), QStringLiteral("not a time"));
    EXPECT_FALSE(make().readAt());
}

TEST_F(TrackerWendoTest, TheFirstQuestionOfTheDayMakesANamedPrivateThreadAndSendsWithTheTurnContext)
{
    prefs.setString(TrackerWendo::threadKey(), QStringLiteral("2025-12-14|") + roomId);
    TrackerWendo& made = make();
    TrackerChip chip{QStringLiteral("Editor"), TrackerChipKind::app, QStringLiteral("r1"), QStringLiteral("Code")};
    TrackerChip unreferenced{QStringLiteral("Mail"), TrackerChipKind::app, std::nullopt, QStringLiteral("Mail")};
    const Json data{{"today", "3h"}};
    test::waitForTask(made.ask(QStringLiteral("  where did my time go? "), {chip, unreferenced}, data,
                               [](const TrackerChip& c) { return Json{{"label", c.label.toStdString()}}; }));
    quiesce();

    ASSERT_TRUE(made.threadId());
    EXPECT_EQ(prefs.getString(TrackerWendo::threadKey()), QStringLiteral("2025-12-15|") + *made.threadId());
    const auto created = backend->requestsTo(QStringLiteral("/api/v1/chat/threads/standalone"), "POST");
    ASSERT_EQ(created.size(), 1);
    const Json body = Json::parse(created.first().body.toStdString());
    EXPECT_EQ(body["name"], "Time tracker \u00b7 Dec 15");
    EXPECT_EQ(body["private"], true);
    EXPECT_EQ(body["parent_room_id"], homeId.toStdString());
    EXPECT_EQ(body["seat_actor_ids"], Json::array({wendo.userId.toStdString()}));
    EXPECT_TRUE(listedRoom(rooms().state().chatRooms, *made.threadId()));

    const auto sends = backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST");
    ASSERT_EQ(sends.size(), 1);
    const Json sent = Json::parse(sends.first().body.toStdString());
    EXPECT_EQ(sent["room_id"], made.threadId()->toStdString());
    EXPECT_TRUE(QString::fromStdString(sent["content"].get<std::string>()).endsWith(QStringLiteral("] where did my time go?")));
    const Json expected{{"kind", "time_tracker"}, {"data", data}, {"refs", {{"r1", {{"label", "Editor"}}}}}};
    EXPECT_EQ(sent["turn_context"], expected);

    // The question is the newest message: the assistant is working, and its mention is not shown.
    EXPECT_TRUE(test::pumpUntil([&] { return made.working(); }));
    const QList<TrackerWendoLine> lines = made.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().text, QStringLiteral("where did my time go?"));
    EXPECT_EQ(lines.first().name, QStringLiteral("You"));
    EXPECT_TRUE(lines.first().mine);

    // The next question goes into the same thread.
    ask_(made, QStringLiteral("and yesterday?"));
    EXPECT_EQ(threadRequests, 1);
}

TEST_F(TrackerWendoTest, MissingAssistantOrRefusedAnswerCreatesAndStoresNothing)
{
    TrackerWendo& made = make();
    tracking->read(assistantHomeRoomProvider).setState(std::nullopt);
    auto failureOf = [&]() -> QString {
        try {
            test::waitForTask(made.ask(QStringLiteral("x"), {}, Json::object(), {}));
        } catch (const TrackerWendoStateError& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(failureOf(), QStringLiteral("Wendo isn't ready yet. Try again in a moment."));
    EXPECT_EQ(threadRequests, 0);

    tracking->read(assistantHomeRoomProvider).setState(chatHolderRoom(homeId, ChatRoomType::assistant));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads/standalone"),
                           devbackend::ScriptedAnswer::json(200, Json{{"thread", "nope"}}));
    EXPECT_EQ(failureOf(), QStringLiteral("Couldn't start the conversation."));
    EXPECT_FALSE(prefs.contains(TrackerWendo::threadKey()));
    EXPECT_FALSE(made.threadId());
}

TEST_F(TrackerWendoTest, AnAccountSwitchDuringCreationFailsAndLeavesThePreferences)
{
    TrackerWendo& made = make();
    duringCreation = [this] { test::waitForTask(client->signInWithPassword(bob.email, bob.password)); };
    EXPECT_THROW(test::waitForTask(made.ask(QStringLiteral("x"), {}, Json::object(), {})), AccountChangedException);
    quiesce();
    EXPECT_EQ(threadRequests, 1);
    EXPECT_FALSE(prefs.contains(TrackerWendo::threadKey()));
    EXPECT_FALSE(made.threadId());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST").isEmpty());
}

// The window closes while today's thread, not listed, is read again: the answer reads nothing of
// the closed window's state or of the tracker (under valgrind: no invalid read) and nothing is sent.
TEST_F(TrackerWendoTest, AThreadReadAnsweredAfterTheWindowClosedFailsAndSendsNothing)
{
    const QString unlisted = backend->createRoom(QStringLiteral("group"), QStringLiteral("Time tracker"), QString(),
                                                 ada.userId, {ada.userId, wendo.userId});
    prefs.setString(TrackerWendo::threadKey(), QStringLiteral("2025-12-15|") + unlisted);
    TrackerWendo& made = make();
    ASSERT_EQ(made.threadId(), unlisted);
    ASSERT_FALSE(listedRoom(rooms().state().chatRooms, unlisted));
    backend->holdAnswers("GET", QStringLiteral("/api/v1/chat/rooms/") + unlisted);
    QCoro::Task<void> asking = made.ask(QStringLiteral("x"), {}, Json::object(), {});
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }, 30000));
    tracker.reset();
    tracking.reset();
    backend->stopHolding();
    EXPECT_THROW(test::waitForTask(std::move(asking)), AccountChangedException);
    quiesce();
    EXPECT_EQ(threadRequests, 0);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST").isEmpty());
}

TEST_F(TrackerWendoTest, LinesShowTheEightNewestWithTheirOpenApprovals)
{
    const QString me = ada.userId;
    const QString mention = QStringLiteral("@[agent:") + wendo.userId + QStringLiteral(":Ada's Wendo]");
    QList<ChatMessage> messages;
    for (int i = 0; i < 12; ++i)
        messages.append(trackerMessage(QStringLiteral("m%1").arg(i), wendo.userId, QStringLiteral("line %1").arg(i), i));
    const Json actions = Json::array(
        {Json{{"approval_id", "ap-1"}, {"label", "Approve"}, {"verb", "approve"}, {"style", "primary"}},
         Json{{"approval_id", "ap-1"}, {"label", "Reject"}, {"verb", "reject"}},
         Json{{"approval_id", "ap-2"}, {"label", "Approve other"}, {"verb", "approve"}},
         Json{{"approval_id", "ap-3"}, {"label", "Approve third"}, {"verb", "approve"}},
         Json{{"approval_id", "ap-4"}, {"label", "Answer"}, {"verb", "answer"}, {"value", "yes"}}});
    messages[9] = trackerMessage(QStringLiteral("m9"), wendo.userId, QStringLiteral("Shall I? ") + mention, 9, actions);
    messages[10] = trackerMessage(QStringLiteral("m10"), me, mention, 10);
    messages[11] = trackerMessage(QStringLiteral("m11"), me, mention + QStringLiteral(" thanks"), 11);
    // Out of order in the cache: lines are by creation time.
    std::swap(messages[2], messages[7]);

    TrackerWendo& made = following(messages);
    ask->read(approvalDecisionsProvider).record(QStringLiteral("m9"), QStringLiteral("ap-3"), ItemDecision{ItemClosed{}});
    made.decided(QStringLiteral("ap-2"));

    const QList<TrackerWendoLine> lines = made.lines();
    QStringList ids;
    for (const TrackerWendoLine& line : lines)
        ids << line.id;
    // 8 messages kept (m4..m11), the bare mention m10 dropped.
    EXPECT_EQ(ids, (QStringList{"m4", "m5", "m6", "m7", "m8", "m9", "m11"}));
    const TrackerWendoLine& asked = lines[5];
    EXPECT_EQ(asked.text, QStringLiteral("Shall I? Ada's Wendo"));
    EXPECT_EQ(asked.name, QStringLiteral("Wendo"));
    EXPECT_FALSE(asked.mine);
    const QList<TrackerWendoAction> expected{{QStringLiteral("ap-1"), QStringLiteral("Approve"), true, true},
                                             {QStringLiteral("ap-1"), QStringLiteral("Reject"), false, false}};
    EXPECT_EQ(asked.actions, expected);
    EXPECT_EQ(lines.last().text, QStringLiteral("thanks"));
    EXPECT_TRUE(lines.last().mine);
    EXPECT_TRUE(made.working());

    // Anyone else's newer message ends the wait.
    messages.append(trackerMessage(QStringLiteral("m12"), wendo.userId, QStringLiteral("done"), 12));
    ask->read(messageCacheNotifierProvider).setCacheFor(roomId, messages);
    EXPECT_FALSE(made.working());
    EXPECT_EQ(made.lines().last().id, QStringLiteral("m12"));
}

TEST_F(TrackerWendoTest, RemovalsAndReconnectsReachTheFollowedThread)
{
    TrackerWendo& made = following({trackerMessage(QStringLiteral("a"), wendo.userId, QStringLiteral("one"), 1),
                                    trackerMessage(QStringLiteral("b"), wendo.userId, QStringLiteral("two"), 2)});
    ASSERT_EQ(made.lines().size(), 2);
    const int before = changes;
    roomRemovals.announce(RoomRemoval{QStringLiteral("elsewhere"), QSet<QString>{QStringLiteral("a")}});
    EXPECT_EQ(made.lines().size(), 2);
    roomRemovals.announce(RoomRemoval{roomId, QSet<QString>{QStringLiteral("a")}});
    ASSERT_EQ(made.lines().size(), 1);
    EXPECT_GT(changes, before);

    // A reconnect reads the thread's newest messages from the backend into the store and the cache.
    ASSERT_TRUE(reconnect);
    const QString at = formatWireTime(Instant::fromSeconds(kTrackerNoon + 60));
    const Json row{{"id", "srv-1"}, {"room_id", roomId.toStdString()}, {"sender_id", wendo.userId.toStdString()},
                   {"user_id", wendo.userId.toStdString()}, {"sender_name", "Wendo"}, {"message_type", "text"},
                   {"content", "from the backend"}, {"created_at", at.toStdString()},
                   {"server_received_at", at.toStdString()}, {"updated_at", at.toStdString()}};
    backend->store().insertMessage(roomId, row, wendo.userId, QStringLiteral("srv-1"),
                                   Instant::fromSeconds(kTrackerNoon + 60).micros());
    reconnect();
    EXPECT_TRUE(test::pumpUntil([&] { return made.lines().size() >= 2; }));
    EXPECT_EQ(made.lines().last().id, QStringLiteral("srv-1"));
    EXPECT_TRUE(cachedRow(roomId, QStringLiteral("srv-1")));
}

TEST_F(TrackerWendoTest, TheReadMarkerOnlyMovesForwardAndIsStoredOnce)
{
    TrackerWendo& made = make();
    int writes = 0;
    QObject::connect(&prefs, &Preferences::changed, &prefs, [&](const QString& key) {
        if (key == TrackerWendo::readKey())
            ++writes;
    });
    const Instant at = Instant::fromSeconds(kTrackerNoon - 60);
    made.markRead(at);
    made.markRead(at);
    made.markRead(at.plusMillis(-1000));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(made.readAt(), at);
    EXPECT_EQ(prefs.getString(TrackerWendo::readKey()), QStringLiteral("2025-12-15T11:59:00.000Z"));
}

TEST_F(TrackerWendoTest, LeavingTheAccountForgetsTheThreadMarkerAndDecisions)
{
    TrackerWendo& made = following({trackerMessage(QStringLiteral("a"), wendo.userId, QStringLiteral("private"), 1)});
    made.markRead(Instant::fromSeconds(kTrackerNoon));
    made.decided(QStringLiteral("ap-1"));
    ASSERT_TRUE(made.threadId());
    ASSERT_TRUE(reconnect);

    test::waitForTask(scope->read(authProvider).signOut());
    quiesce();
    EXPECT_FALSE(made.threadId());
    EXPECT_FALSE(made.readAt());
    EXPECT_TRUE(made.lines().isEmpty());
    EXPECT_TRUE(made.decidedIds().isEmpty());
    EXPECT_FALSE(reconnect);
    EXPECT_FALSE(prefs.contains(TrackerWendo::threadKey()));
    EXPECT_FALSE(prefs.contains(TrackerWendo::readKey()));
    // The old thread's cache no longer feeds the lines.
    ask->read(messageCacheNotifierProvider).setCacheFor(roomId, {trackerMessage(QStringLiteral("b"), wendo.userId,
                                                                                QStringLiteral("x"), 2)});
    EXPECT_TRUE(made.lines().isEmpty());
}

TEST(TrackerWendoText, DropsOnlyTheOpeningAssistantMention)
{
    struct Case
    {
        const char* content;
        const char* text;
    };
    const Case cases[] = {
        {"@[agent:a-1:Ada's Wendo] what now?", "what now?"},
        {"@[agent:a-1:Ada's Wendo]", ""},
        {"ask @[agent:a-2:Helper] later", "ask Helper later"},
        {"@[agent:a-1:W] log @[task:t-1:Fix the build] first", "log Fix the build first"},
        {"  plain  ", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackerWendoText(QString::fromUtf8(c.content)), QString::fromUtf8(c.text)) << c.content;
}

TEST(TrackerMainActionsBudgetTest, DataGetsWhatTheReferencesLeave)
{
    const QList<std::pair<qint64, qint64>> cases{{0, 60000}, {1200, 58800}, {55999, 4001}, {56000, 4000}, {58000, 4000}, {90000, 4000}};
    for (const auto& [refs, budget] : cases)
        EXPECT_EQ(TrackerMainActions::dataBudget(refs), budget) << refs;
}

TEST_F(TrackerWendoTest, AskActionSendsTheChipsReferencesAndTheDataWithinItsBudget)
{
    TrackerWendo& made = make();
    qint64 budgetSeen = -1;
    TrackerMainActionsHost actionsHost;
    actionsHost.trackerData = [&](qint64 budget) {
        budgetSeen = budget;
        return Json{{"today", "3h"}};
    };
    actionsHost.chipRef = [](const TrackerChip& chip) { return Json{{"app", chip.appName.value_or(QString())}}; };
    TrackerHeldWeek week(*tracking);
    TrackerMainActions actions(*tracking, week, made, actionsHost);
    TrackerChip chip{QStringLiteral("Editor"), TrackerChipKind::app, QStringLiteral("r1"), QStringLiteral("Code")};
    // The same identity under another ref shares the one reference.
    TrackerChip again = chip.withRef(QStringLiteral("r2"));
    test::waitForTask(actions.askWendo(QStringLiteral(" how long in the editor? "), {chip, again}));
    quiesce();

    EXPECT_EQ(budgetSeen, 60000 - qint64(toJsonBytes(Json::array({Json{{"app", "Code"}}})).size()));
    const auto sends = backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST");
    ASSERT_EQ(sends.size(), 1);
    const Json sent = Json::parse(sends.first().body.toStdString());
    const Json refs{{"r1", {{"app", "Code"}}}, {"r2", {{"app", "Code"}}}};
    EXPECT_EQ(sent["turn_context"], (Json{{"kind", "time_tracker"}, {"data", {{"today", "3h"}}}, {"refs", refs}}));

    // A refused question comes back as the sentence to show.
    tracking->read(assistantHomeRoomProvider).setState(std::nullopt);
    prefs.remove(TrackerWendo::threadKey());
    made.resetForAccountChange();
    try {
        test::waitForTask(actions.askWendo(QStringLiteral("again"), {}));
        ADD_FAILURE() << "the question was taken";
    } catch (const TrackerActionFailed& refused) {
        EXPECT_FALSE(refused.message().isEmpty());
    }
}

TEST_F(TrackerWendoTest, AQuestionOverTheReferenceLimitsSendsNothing)
{
    TrackerWendo& made = make();
    TrackerMainActionsHost actionsHost;
    int movesEach = 0;
    actionsHost.chipRef = [&movesEach](const TrackerChip&) {
        Json moves = Json::array();
        for (int i = 0; i < movesEach; ++i)
            moves.push_back(Json{{"entry_id", "e"}, {"spans", Json::array({Json{{"started_at", "a"}, {"ended_at", "b"}}})}});
        return Json{{"moves", std::move(moves)}};
    };
    TrackerHeldWeek week(*tracking);
    TrackerMainActions actions(*tracking, week, made, actionsHost);
    const TrackerChip chip{QStringLiteral("Editor"), TrackerChipKind::app, QStringLiteral("r1"), QStringLiteral("Code")};
    movesEach = 201;
    try {
        test::waitForTask(actions.askWendo(QStringLiteral("why?"), {chip}));
        ADD_FAILURE() << "201 moves were sent";
    } catch (const TrackerActionFailed& refused) {
        EXPECT_EQ(refused.message(), QStringLiteral("That selection covers too much time to send in one message. Select "
                                                    "fewer items, or one of their details, or move the whole row."));
    }
    quiesce();
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST").isEmpty());
}

TEST_F(TrackerWendoTest, ReadAndDecideActionsReachTheThreadOwnerAndTheView)
{
    TrackerWendo& made = following({trackerMessage(QStringLiteral("m1"), wendo.userId, QStringLiteral("Log it?"), 1)});
    TrackerHeldWeek week(*tracking);
    TrackerMainActions actions(*tracking, week, made);
    const Instant upTo = Instant::fromSeconds(kTrackerNoon + 1);
    test::waitForTask(actions.markWendoRead(upTo));
    EXPECT_EQ(made.readAt(), upTo);

    const Json view = TrackerMainActions::viewFields(made);
    EXPECT_EQ(view["wendo_thread_id"], roomId.toStdString());
    EXPECT_EQ(view["wendo_read_at"], formatWireTime(upTo).toStdString());
    EXPECT_EQ(view["wendo_working"], false);
    ASSERT_EQ(view["wendo"].size(), 1u);
    EXPECT_EQ(view["wendo"][0]["id"], "m1");

    QStringList approved;
    QStringList rejected;
    bool failApproval = false;
    Json reply{{"success", true}};
    ApprovalCalls calls;
    calls.approve = [&](QString approvalId, std::optional<Json>, bool) -> QCoro::Task<Json> {
        if (failApproval)
            throw std::runtime_error("offline");
        approved.append(approvalId);
        co_return reply;
    };
    calls.reject = [&](QString approvalId) -> QCoro::Task<Json> {
        rejected.append(approvalId);
        co_return Json{{"success", true}};
    };
    tracking->read(approvalCallsProvider).install(calls);
    test::waitForTask(actions.decideCard(QStringLiteral("ap-1"), true, QStringLiteral("m1")));
    EXPECT_EQ(approved, QStringList{QStringLiteral("ap-1")});
    EXPECT_TRUE(made.decidedIds().contains(QStringLiteral("ap-1")));
    EXPECT_TRUE(tracking->read(approvalDecisionsProvider).state().decisionOf(QStringLiteral("ap-1")).has_value());

    // A rejection answers none.
    test::waitForTask(actions.decideCard(QStringLiteral("ap-0"), false, QStringLiteral("m1")));
    EXPECT_EQ(rejected, QStringList{QStringLiteral("ap-0")});
    EXPECT_TRUE(made.decidedIds().contains(QStringLiteral("ap-0")));

    // An approval whose tool failed answers the tool's message as the error, decided all the same.
    reply = Json{{"success", true}, {"tool_result", {{"success", false}, {"message", "The task is archived."}}}};
    const ApprovalOutcome expected = approvalOutcomeFrom(false, reply);
    ASSERT_TRUE(expected.failed);
    EXPECT_EQ(expected.label, QStringLiteral("The task is archived."));
    try {
        test::waitForTask(actions.decideCard(QStringLiteral("ap-3"), true, QStringLiteral("m1")));
        ADD_FAILURE() << "a failed tool was reported as done";
    } catch (const TrackerActionFailed& refused) {
        EXPECT_EQ(refused.message(), expected.label);
    }
    EXPECT_TRUE(made.decidedIds().contains(QStringLiteral("ap-3")));

    reply = Json{{"success", false}};
    try {
        test::waitForTask(actions.decideCard(QStringLiteral("ap-4"), true, QStringLiteral("m1")));
        ADD_FAILURE() << "a refused answer was reported as done";
    } catch (const TrackerActionFailed& refused) {
        EXPECT_EQ(refused.message(), QStringLiteral("Couldn't do that. Try again."));
    }

    failApproval = true;
    try {
        test::waitForTask(actions.decideCard(QStringLiteral("ap-2"), true, QStringLiteral("m1")));
        ADD_FAILURE() << "a failed approval was reported as done";
    } catch (const TrackerActionFailed& refused) {
        EXPECT_FALSE(refused.message().isEmpty());
    }
    EXPECT_FALSE(made.decidedIds().contains(QStringLiteral("ap-2")));
}

} // namespace tolvik
