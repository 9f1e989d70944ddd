#include "models/computers/terminal_run.h"

#include "core/computers/terminal_keys.h"
#include "core/computers/terminal_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <Qt>

namespace tolvik {
namespace {

TEST(TerminalRunTest, LabelAndLatestFollowTheAttempts)
{
    struct Case
    {
        const char* name;
        Json executions;
        const char* label;
        const char* latest; // "" for none
    };
    const QList<Case> cases{
        {"no executions", Json::array(), "Terminal", ""},
        {"the latest titled one names the run",
         Json::array({Json{{"id", "a"}, {"attempt", 1}, {"title", "Old"}}, Json{{"id", "b"}, {"attempt", 3}, {"title", "New"}},
                      Json{{"id", "c"}, {"attempt", 4}}}),
         "New", "c"},
        {"ties go to the first",
         Json::array({Json{{"id", "a"}, {"attempt", 2}, {"title", "First"}}, Json{{"id", "b"}, {"attempt", 2}, {"title", "Second"}}}),
         "First", "a"},
        {"a native latest one without titles is named by its location",
         Json::array({Json{{"id", "a"}, {"attempt", 1}, {"provenance", {{"native", true}, {"location", "~/src"}}}}}), "~/src", "a"},
        {"a location without native is not a name",
         Json::array({Json{{"id", "a"}, {"attempt", 1}, {"provenance", {{"native", "yes"}, {"location", "~/src"}}}}}), "Terminal",
         "a"},
        {"records without an id are skipped", Json::array({Json{{"attempt", 9}, {"title", "x"}}, 5}), "Terminal", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TerminalRun> run = TerminalRun::fromJson(Json{{"id", "r"}, {"executions", c.executions}});
        ASSERT_TRUE(run);
        EXPECT_EQ(run->label(), QString::fromUtf8(c.label));
        const std::optional<TerminalExecution> latest = run->latest();
        EXPECT_EQ(latest ? latest->id : QString(), QString::fromUtf8(c.latest));
    }
    EXPECT_FALSE(TerminalRun::fromJson(Json{{"executions", Json::array()}})) << "a run needs its id";
}

TEST(TerminalRunTest, ReadsBackWhatItWritesAndKnowsTerminalRuns)
{
    const Json source{{"id", "r"},
                      {"owning_task_id", "t1"},
                      {"executions", Json::array({Json{{"id", "e"},
                                                       {"execution_run_id", "r"},
                                                       {"kind", "terminal"},
                                                       {"status", "needs_input"},
                                                       {"attempt", 2},
                                                       {"title", "Build"},
                                                       {"computer_id", "desk"},
                                                       {"provenance", {{"location", "~/src"}, {"native", true}}}}})}};
    const std::optional<TerminalRun> run = TerminalRun::fromJson(source);
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->isTerminal());
    EXPECT_EQ(TerminalRun::fromJson(run->toJson()), run);
    const std::optional<TerminalRun> agent =
        TerminalRun::fromJson(Json{{"id", "r"}, {"executions", Json::array({Json{{"id", "e"}, {"kind", "agent"}}})}});
    EXPECT_FALSE(agent->isTerminal());
    EXPECT_EQ(agent->executions.first().status, QStringLiteral("queued")) << "an execution without status is queued";
}

TEST(TerminalKeysTest, CommandTAloneWhileEnabledOpensATerminal)
{
    struct Case
    {
        int key;
        bool option, enabled, control, command, shift;
        bool expected;
    };
    const QList<Case> cases{
        {Qt::Key_T, false, true, false, true, false, true},
        {Qt::Key_T, false, false, false, true, false, false}, // switched off
        {Qt::Key_T, false, true, true, true, false, false},   // with Control
        {Qt::Key_T, true, true, false, true, false, false},   // with Option
        {Qt::Key_T, false, true, false, true, true, false},   // with Shift
        {Qt::Key_T, false, true, false, false, false, false}, // without Command
        {Qt::Key_Y, false, true, false, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewTerminalKey(c.key, c.option, c.enabled, c.control, c.command, c.shift), c.expected) << c.key;
}

TEST(TerminalRoutesTest, ASplitTerminalJoinsTheTaskRouteOnlyWhenItIsAnotherOne)
{
    EXPECT_EQ(taskTerminalPath(QStringLiteral("t 1"), QStringLiteral("e&1")), QStringLiteral("/tasks/t%201?terminal=e%261"));
    EXPECT_EQ(taskTerminalPath(QStringLiteral("t1"), QStringLiteral("e1"), QStringLiteral("e 2")),
              QStringLiteral("/tasks/t1?terminal=e1&split=e+2"));
    EXPECT_EQ(taskTerminalPath(QStringLiteral("t1"), QStringLiteral("e1"), QStringLiteral("e1")),
              QStringLiteral("/tasks/t1?terminal=e1"));
    EXPECT_EQ(taskTerminalPath(QStringLiteral("t1"), QStringLiteral("e1"), QString()),
              QStringLiteral("/tasks/t1?terminal=e1"));
}

TEST(TerminalRoutesTest, EndingAnExecutionMovesTheTerminalsPlaceByWhichOneEnded)
{
    const QString t = QStringLiteral("t1");
    const QString e1 = QStringLiteral("e1");
    const QString e2 = QStringLiteral("e2");
    struct Case
    {
        const char* what;
        std::optional<QString> split;
        QString ended;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"the split ends: the terminal alone", e2, e2, QStringLiteral("/tasks/t1?terminal=e1")},
        {"the terminal ends beside a split: the split takes its place", e2, e1, QStringLiteral("/tasks/t1?terminal=e2")},
        {"the terminal ends alone: the task page", std::nullopt, e1, QStringLiteral("/tasks/t1")},
        {"a split equal to the terminal counts as none", e1, e1, QStringLiteral("/tasks/t1")},
        {"another execution changes nothing", e2, QStringLiteral("e9"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(taskTerminalLocationAfterEnd(t, e1, c.split, c.ended), c.expected) << c.what;
    EXPECT_EQ(taskTerminalSplit(std::nullopt, e2), std::nullopt) << "no split without a terminal";
    EXPECT_EQ(taskTerminalSplit(e1, QString()), std::nullopt);
    EXPECT_EQ(taskTerminalSplit(e1, e2), e2);
}

} // namespace
} // namespace tolvik
