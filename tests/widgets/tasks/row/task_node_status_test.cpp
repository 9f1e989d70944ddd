#include "widgets/tasks/row/task_node_status.h"

#include "widgets/chat/agents/agent_status_line.h"
#include "widgets/ui/motion/app_spinner.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

TaskNodeStatusInput nodeStatusInput(bool saving, qint64 unread, bool updates = false,
                                    std::optional<NodeAgent> agent = std::nullopt)
{
    return TaskNodeStatusInput{QStringLiteral("Launch"), saving, std::move(agent), unread, updates};
}

} // namespace

TEST(TaskNodeStatusTest, TheFirstMarkThatAppliesIsTheOnlyOneShown)
{
    const NodeAgent ada{QStringLiteral("Ada"), AgentPhase::needsYou};
    struct Case
    {
        const char* what;
        TaskNodeStatusInput input;
        TaskNodeStatus::Mark mark;
        QString text;
    };
    const std::vector<Case> cases = {
        {"saving beats unread and agents", nodeStatusInput(true, 7, true, ada), TaskNodeStatus::Mark::saving,
         QStringLiteral("Saving Launch")},
        {"an agent beats unread", nodeStatusInput(false, 7, true, ada), TaskNodeStatus::Mark::agent,
         QStringLiteral("Ada needs you on Launch")},
        {"unread beats updates", nodeStatusInput(false, 7, true), TaskNodeStatus::Mark::unread,
         QStringLiteral("7 unread in Launch")},
        {"updates alone", nodeStatusInput(false, 0, true), TaskNodeStatus::Mark::updates,
         QStringLiteral("Launch has updates")},
        {"nothing", nodeStatusInput(false, 0), TaskNodeStatus::Mark::none, QString()},
    };
    for (const Case& c : cases) {
        TaskNodeStatus status(c.input);
        EXPECT_EQ(status.mark(), c.mark) << c.what;
        EXPECT_EQ(status.accessibleName(), c.text) << c.what;
        EXPECT_EQ(status.spinner() != nullptr, c.mark == TaskNodeStatus::Mark::saving) << c.what;
        EXPECT_EQ(status.agentGlyph() != nullptr, c.mark == TaskNodeStatus::Mark::agent) << c.what;
        if (c.mark == TaskNodeStatus::Mark::none) {
            EXPECT_EQ(status.sizeHint(), QSize(0, 0));
            EXPECT_EQ(status.size(), QSize(0, 0)) << "takes no space";
        }
    }
}

TEST(TaskNodeStatusTest, ThePillCapsAt99PlusButTheSpokenCountIsExact)
{
    struct Case
    {
        qint64 count;
        QString pill;
    };
    for (const Case& c : std::vector<Case>{{1, "1"}, {99, "99"}, {100, "99+"}, {250, "99+"}}) {
        TaskNodeStatus status(nodeStatusInput(false, c.count));
        EXPECT_EQ(status.pillText(), c.pill) << c.count;
        EXPECT_EQ(status.accessibleName(), QString::number(c.count) + QStringLiteral(" unread in Launch"));
        EXPECT_GE(status.width(), status.height()) << "a pill at least as wide as it is high";
    }
    TaskNodeStatus narrow(nodeStatusInput(false, 5));
    TaskNodeStatus wide(nodeStatusInput(false, 250));
    EXPECT_GT(wide.width(), narrow.width());
}

TEST(TaskNodeStatusTest, ANewInputSwapsTheMarkAndItsSize)
{
    TaskNodeStatus status(nodeStatusInput(true, 3));
    ASSERT_NE(status.spinner(), nullptr);
    EXPECT_TRUE(status.spinner()->accessibleName().isEmpty()) << "the spinner itself is not read out";
    status.setInput(nodeStatusInput(false, 0, false, NodeAgent{std::nullopt, AgentPhase::thinking}));
    EXPECT_EQ(status.spinner(), nullptr);
    ASSERT_NE(status.agentGlyph(), nullptr);
    EXPECT_EQ(status.agentGlyph()->phase(), AgentPhase::thinking);
    EXPECT_EQ(status.agentGlyph()->semanticLabel(), QStringLiteral("Launch: Thinking"));
    status.setInput(nodeStatusInput(false, 0, true));
    EXPECT_EQ(status.agentGlyph(), nullptr);
    EXPECT_EQ(status.size(), QSize(TaskNodeStatus::kDotSize, TaskNodeStatus::kDotSize));
    status.setInput(nodeStatusInput(false, 0));
    EXPECT_EQ(status.size(), QSize(0, 0));

    // A remote title is shown as written, never as markup.
    status.setInput(TaskNodeStatusInput{QStringLiteral("<i>Launch</i>"), false, std::nullopt, 2, false});
    EXPECT_EQ(status.accessibleName(), QStringLiteral("2 unread in <i>Launch</i>"));
    EXPECT_TRUE(status.toolTip().contains(QStringLiteral("&lt;i&gt;Launch&lt;/i&gt;"))) << status.toolTip().toStdString();
}

} // namespace tolvik
