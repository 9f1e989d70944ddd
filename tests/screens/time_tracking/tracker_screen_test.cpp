#include "screens/time_tracking/tracker_screen.h"

#include "core/chat/mention_tokens.h"
#include "providers/time_tracking/tracker_main_actions.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "widgets/time_tracking/tracker_wendo_drawer.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <gtest/gtest.h>

#include <deque>

namespace tolvik {
namespace {

struct SentAction
{
    QString action;
    Json args;
};

class TrackerScreenTest : public ::testing::Test
{
protected:
    TrackerScreenTest()
    {
        TrackerScreenChannel channel;
        channel.send = [this](QString action, Json args) { return answer(std::move(action), std::move(args)); };
        channel.showSnack = [this](const QString& text) { snacks.append(text); };
        screen = std::make_unique<TrackerScreen>(channel, nullptr);
    }

    QCoro::Task<Json> answer(QString action, Json args)
    {
        sent.push_back(SentAction{action, args});
        Completer<Json> pending;
        pendings.push_back(pending);
        co_return co_await pending.task();
    }

    std::vector<SentAction> sent;
    std::deque<Completer<Json>> pendings;
    QStringList snacks;
    std::unique_ptr<TrackerScreen> screen;
};

TEST_F(TrackerScreenTest, TheViewFeedsTheDrawerAndTheThreadLinkOpensItsChat)
{
    TrackerWendoLine line;
    line.id = QStringLiteral("m1");
    line.text = QStringLiteral("Done");
    line.at = Instant::fromSeconds(1765800000);
    const Json view{{"wendo", Json::array({line.toJson(), Json{{"text", "no id"}}})},
                    {"wendo_working", true},
                    {"wendo_thread_id", "room-7"},
                    {"wendo_read_at", "2025-12-15T11:00:00Z"}};
    screen->setView(view);
    const TrackerWendoDrawerInputs& inputs = screen->drawer()->inputs();
    // A line without an id reads with its defaults, as every record of the view does.
    TrackerWendoLine bare;
    bare.text = QStringLiteral("no id");
    EXPECT_EQ(inputs.lines, (QList<TrackerWendoLine>{line, bare}));
    EXPECT_TRUE(inputs.working);
    EXPECT_EQ(inputs.readAt, parseIsoLenient(u"2025-12-15T11:00:00Z"));
    ASSERT_TRUE(inputs.onOpenThread);
    inputs.onOpenThread();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, QStringLiteral("open-thread"));
    EXPECT_EQ(sent[0].args["location"], "/chats/room-7");

    screen->setView(Json{{"wendo", Json::array()}, {"wendo_thread_id", nullptr}});
    EXPECT_FALSE(screen->drawer()->inputs().onOpenThread);
}

TEST_F(TrackerScreenTest, AClickedRowOpensTheDrawerAndIsReferencedAfterTheFrame)
{
    TrackerChip chip;
    chip.kind = TrackerChipKind::app;
    chip.appName = QStringLiteral("Figma");
    chip.label = QStringLiteral("Figma");
    screen->rowClicked(chip);
    EXPECT_TRUE(screen->drawerOpen());
    EXPECT_TRUE(screen->drawer()->inputs().open);
    EXPECT_TRUE(screen->drawer()->composer()->rawText().isEmpty());
    test::drainEvents();
    EXPECT_EQ(screen->drawer()->composer()->rawText(),
              buildMentionToken(QStringLiteral("tracker"), QStringLiteral("r1"), QStringLiteral("Figma")) + u' ');
}

TEST_F(TrackerScreenTest, ActionsRunOncePerBusyKeyAndFailuresShowTheirText)
{
    auto first = screen->runAction(QStringLiteral("wendo"), QStringLiteral("ask_wendo"), Json{{"text", "a"}});
    auto second = screen->runAction(QStringLiteral("wendo"), QStringLiteral("ask_wendo"), Json{{"text", "b"}});
    auto card = screen->runAction(QStringLiteral("card:ap1"), QStringLiteral("decide_card"), Json::object());
    EXPECT_FALSE(test::waitForTask(std::move(second)).has_value());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].args["text"], "a");
    EXPECT_EQ(sent[1].action, QStringLiteral("decide_card"));

    pendings[0].fail(TrackerActionFailed(QStringLiteral("Wendo isn't ready yet. Try again in a moment.")));
    pendings[1].fail(std::runtime_error("socket closed"));
    EXPECT_FALSE(test::waitForTask(std::move(first)).has_value());
    EXPECT_FALSE(test::waitForTask(std::move(card)).has_value());
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("Wendo isn't ready yet. Try again in a moment."),
                                   QStringLiteral("Couldn't reach Tolvik. Try again.")}));

    // The key is free again once the first one ended.
    auto again = screen->runAction(QStringLiteral("wendo"), QStringLiteral("ask_wendo"), Json{{"text", "c"}});
    ASSERT_EQ(sent.size(), 3u);
    pendings[2].complete(Json::object());
    EXPECT_TRUE(test::waitForTask(std::move(again)).has_value());
}

TEST_F(TrackerScreenTest, TheDrawersRequestsBecomeActions)
{
    TrackerWendoLine line;
    line.id = QStringLiteral("m1");
    line.text = QStringLiteral("Log it?");
    line.at = Instant::fromSeconds(1765800000);
    screen->setView(Json{{"wendo", Json::array({line.toJson()})}});
    screen->setDrawerOpen(true);
    test::drainEvents();
    // The open drawer reported the unread answer; a failure there shows nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, QStringLiteral("mark_wendo_read"));
    EXPECT_EQ(sent[0].args["up_to"], "2025-12-15T12:00:00.000Z");
    pendings[0].fail(std::runtime_error("offline"));
    test::drainEvents();
    EXPECT_TRUE(snacks.isEmpty());

    screen->drawer()->composer()->setRawText(QStringLiteral("how long?"));
    auto asking = screen->drawer()->send();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].action, QStringLiteral("ask_wendo"));
    EXPECT_EQ(sent[1].args, (Json{{"text", "how long?"}, {"chips", Json::array()}}));
    pendings[1].complete(Json::object());
    test::waitForTask(std::move(asking));
    EXPECT_TRUE(screen->drawer()->composer()->rawText().isEmpty());

    screen->drawer()->decide(line, TrackerWendoAction{QStringLiteral("ap1"), QStringLiteral("Skip"), false, false});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].args, (Json{{"approval_id", "ap1"}, {"approve", false}, {"message_id", "m1"}}));
}

} // namespace
} // namespace tolvik
