#include "screens/time_tracking/tracker_actions_client.h"

#include "models/time_tracking/tracker_actions.h"
#include "models/time_tracking/tracker_kinds.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

// Records every envelope and answers the next scripted answer.
class TrackerActionsClientTest : public ::testing::Test
{
protected:
    TrackerActionsClient client{[this](Json envelope) { return answer(std::move(envelope)); }};
    std::vector<Json> sent;
    Json next = Json{{"ok", nullptr}};

    QCoro::Task<Json> answer(Json envelope)
    {
        sent.push_back(std::move(envelope));
        co_return next;
    }
};

TEST_F(TrackerActionsClientTest, EachOperationSendsItsNameAndArgumentKeysInOrder)
{
    TrackerChip chip;
    chip.kind = TrackerChipKind::app;
    chip.label = QStringLiteral("Figma");
    struct Case
    {
        std::function<QCoro::Task<void>()> run;
        Json envelope;
    };
    auto drop = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    const std::vector<Case> cases{
        {[&] { return drop(client.pause()); }, Json{{"name", "pause"}, {"args", Json::object()}}},
        {[&] { return drop(client.resume()); }, Json{{"name", "resume"}, {"args", Json::object()}}},
        {[&] { return drop(client.turnOn()); }, Json{{"name", "turn_on"}, {"args", Json::object()}}},
        {[&] { return drop(client.grantAccessibility()); }, Json{{"name", "grant_accessibility"}, {"args", Json::object()}}},
        {[&] { return drop(client.chooseNow(true)); },
         Json{{"name", "choose_now"}, {"args", Json{{"task_id", nullptr}, {"not_work", true}}}}},
        {[&] { return drop(client.chooseNow(false, QStringLiteral("t1"))); },
         Json{{"name", "choose_now"}, {"args", Json{{"task_id", "t1"}, {"not_work", false}}}}},
        {[&] { return drop(client.answerAway(false)); }, Json{{"name", "answer_away"}, {"args", Json{{"keep", false}}}}},
        {[&] { return drop(client.openInApp(QStringLiteral("/wallet/time"))); },
         Json{{"name", "open_in_app"}, {"args", Json{{"location", "/wallet/time"}}}}},
        {[&] { return drop(client.setWindowRole(QStringLiteral("e1"), QStringLiteral("w|x"), TrackerRole::shared)); },
         Json{{"name", "set_window_role"}, {"args", Json{{"entry_id", "e1"}, {"window_key", "w|x"}, {"role", "shared"}}}}},
        {[&] { return drop(client.deleteTime(QStringLiteral("e1"), TrackerBlockPart{std::nullopt, QStringLiteral("Notes")})); },
         Json{{"name", "delete_time"},
              {"args", Json{{"entry_id", "e1"}, {"app_id", nullptr}, {"app_name", "Notes"}, {"window_key", nullptr},
                            {"state", nullptr}, {"agent_session", nullptr}}}}},
        {[&] { return drop(client.moveBlock(QStringLiteral("e1"), false, QStringLiteral("t2"))); },
         Json{{"name", "move_block"},
              {"args", Json{{"entry_id", "e1"}, {"task_id", "t2"}, {"not_work", false}, {"app_id", nullptr},
                            {"app_name", nullptr}, {"window_key", nullptr}, {"state", nullptr}, {"agent_session", nullptr}}}}},
        {[&] { return drop(client.searchTasks(QStringLiteral("q"), {TrackerSuggestion{QStringLiteral("t3"), std::nullopt}})); },
         Json{{"name", "search_tasks"},
              {"args", Json{{"query", "q"}, {"suggestions", Json::array({Json{{"task_id", "t3"}, {"reason", nullptr}}})},
                            {"current", nullptr}}}}},
        {[&] { return drop(client.neverTrack(QStringLiteral("a1"), QStringLiteral("Mail"), std::nullopt, TrackerLevel::hide)); },
         Json{{"name", "never_track"}, {"args", Json{{"app_id", "a1"}, {"name", "Mail"}, {"domain", nullptr}, {"level", "hide"}}}}},
        {[&] { return drop(client.resolveDraft(QStringLiteral("d1"), false, QStringLiteral("t4"))); },
         Json{{"name", "resolve_draft"}, {"args", Json{{"task_id", "d1"}, {"keep", false}, {"move_to", "t4"}}}}},
        {[&] { return drop(client.forgetDetails({QStringLiteral("e1")}, {})); },
         Json{{"name", "forget_details"}, {"args", Json{{"entry_ids", Json::array({"e1"})}, {"titles", Json::array()}}}}},
        {[&] { return drop(client.decideCard(QStringLiteral("ap"), true, QStringLiteral("m1"))); },
         Json{{"name", "decide_card"}, {"args", Json{{"approval_id", "ap"}, {"approve", true}, {"message_id", "m1"}}}}},
        {[&] { return drop(client.askWendo(QStringLiteral("why?"), {chip})); },
         Json{{"name", "ask_wendo"}, {"args", Json{{"text", "why?"}, {"chips", Json::array({chip.toJson()})}}}}},
        {[&] { return drop(client.markWendoRead(Instant::fromSeconds(1765800000))); },
         Json{{"name", "mark_wendo_read"}, {"args", Json{{"up_to", "2025-12-15T12:00:00.000Z"}}}}},
    };
    for (const Case& c : cases) {
        sent.clear();
        test::waitForTask(c.run());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].dump(), c.envelope.dump());
    }
}

TEST_F(TrackerActionsClientTest, AnswersReadAsThePartsAskAndAnErrorTextRaisesUnchanged)
{
    next = Json{{"ok", nullptr}};
    EXPECT_TRUE(test::waitForTask(client.pause()).is_null());
    EXPECT_EQ(test::waitForTask(client.forgetDetails({}, {})), QString());

    next = Json{{"ok", Json{{"label", "Deleted 5m"}}}};
    const TrackerChangeResult deleted = test::waitForTask(client.deleteTime(QStringLiteral("e1")));
    EXPECT_EQ(deleted.label, QStringLiteral("Deleted 5m"));
    EXPECT_TRUE(deleted.undoKey.isEmpty());

    next = Json{{"ok", Json{{"label", "Moved"}, {"undo_key", "u1"}}}};
    EXPECT_EQ(test::waitForTask(client.moveBlock(QStringLiteral("e1"), true)),
              (TrackerChangeResult{QStringLiteral("Moved"), QStringLiteral("u1")}));

    next = Json{{"ok", Json::array({Json{{"id", "a"}}, 3, Json{{"title", "T"}, {"status", "inProgress"}}})}};
    const QList<TaskLinkOption> options = test::waitForTask(client.searchTasks(QStringLiteral("x"), {}));
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].id, QStringLiteral("a"));
    EXPECT_EQ(options[0].title, QString());
    EXPECT_EQ(options[1].id, QString());
    EXPECT_EQ(options[1].title, QStringLiteral("T"));

    next = Json{{"ok", Json{{"id", "a"}}}};
    EXPECT_TRUE(test::waitForTask(client.searchTasks(QStringLiteral("x"), {})).isEmpty());

    // Not a map: a null result, no failure.
    next = Json("done");
    EXPECT_TRUE(test::waitForTask(client.undo(QStringLiteral("u1"))).is_null());
    EXPECT_EQ(test::waitForTask(client.resolveDraft(QStringLiteral("d"), true)), QString());

    // An error that is not text is no failure.
    next = Json{{"error", 5}, {"ok", "fine"}};
    EXPECT_EQ(test::waitForTask(client.neverTrack(std::nullopt, QStringLiteral("x.org"), QStringLiteral("x.org"),
                                                  TrackerLevel::never)),
              QStringLiteral("fine"));

    next = Json{{"ok", "t-9"}};
    EXPECT_EQ(test::waitForTask(client.createTask(QStringLiteral("New"))), QStringLiteral("t-9"));

    next = Json{{"error", "That can no longer be undone."}};
    try {
        test::waitForTask(client.undo(QStringLiteral("u1")));
        ADD_FAILURE() << "no refusal";
    } catch (const TrackerActionFailed& refused) {
        EXPECT_EQ(refused.message(), QStringLiteral("That can no longer be undone."));
    }
}

TEST(TrackerActionsClientSend, AFailingSendReachesTheCallerUnchanged)
{
    TrackerActionsClient client([](Json) -> QCoro::Task<Json> {
        throw std::runtime_error("no channel");
        co_return Json();
    });
    try {
        test::waitForTask(client.resume());
        ADD_FAILURE() << "no failure";
    } catch (const TrackerActionFailed&) {
        ADD_FAILURE() << "a channel failure read as a refusal";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no channel");
    }
}

} // namespace
} // namespace tolvik
