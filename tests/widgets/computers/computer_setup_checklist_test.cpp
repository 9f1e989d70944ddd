#include "widgets/computers/computer_setup_checklist.h"

#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/ui/text/app_label_checklist.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {
namespace {

ExecutionEvent setupChecklistEvent(qint64 sequence, const char* type, Json payload = Json::object())
{
    ExecutionEvent event;
    event.sequence = sequence;
    event.eventType = QString::fromLatin1(type);
    event.payload = std::move(payload);
    return event;
}

Json setupChecklistMilestone(const char* step, QStringList done)
{
    Json list = Json::array();
    for (const QString& item : done)
        list.push_back(item);
    list.push_back(7); // not a text: dropped
    return Json{{"setup", {{"step", step}, {"done", list}}}};
}

// ChecklistRow has no meta object of its own: findChildren would match any widget.
QList<ChecklistRow*> setupChecklistRowsOf(const QWidget* checklist)
{
    QList<ChecklistRow*> rows;
    for (QWidget* child : checklist->findChildren<QWidget*>()) {
        if (auto* row = dynamic_cast<ChecklistRow*>(child))
            rows.append(row);
    }
    return rows;
}

TEST(ComputerSetupChecklist, MilestonesThenTheStepInProgress)
{
    ComputerSetupChecklist none(std::nullopt, QStringLiteral("Reaching the computer"));
    ASSERT_EQ(setupChecklistRowsOf(&none).size(), 1);
    EXPECT_EQ(setupChecklistRowsOf(&none).first()->rowState(), ChecklistRowState::current);
    EXPECT_EQ(none.accessibleName(), QStringLiteral("Setting up"));

    ComputerSetupChecklist three(SetupProgress{QStringLiteral("Cloning"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
                                 QStringLiteral("unused"));
    const QList<ChecklistRow*> rows = setupChecklistRowsOf(&three);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0)->rowState(), ChecklistRowState::done);
    EXPECT_EQ(rows.at(3)->rowState(), ChecklistRowState::current);
}

class ExecutionSetupChecklistTest : public ::testing::Test
{
protected:
    ExecutionSetupChecklist* show()
    {
        ExecutionSetupSource source;
        source.events = [this](QString executionId, qint64 after) -> QCoro::Task<QList<ExecutionEvent>> {
            reads.append({executionId, after});
            Completer<QList<ExecutionEvent>> gate;
            gates.append(gate);
            return gate.task();
        };
        source.subscribe = [this](std::function<void(const QString&, const Json&)> sink) {
            this->sink = std::move(sink);
            return std::function<void()>([this] { this->sink = nullptr; });
        };
        checklist = std::make_unique<ExecutionSetupChecklist>(QStringLiteral("e1"), std::move(source));
        checklist->show();
        return checklist.get();
    }

    QList<std::pair<QString, qint64>> reads;
    QList<Completer<QList<ExecutionEvent>>> gates;
    std::function<void(const QString&, const Json&)> sink;
    std::unique_ptr<ExecutionSetupChecklist> checklist;
};

TEST_F(ExecutionSetupChecklistTest, TheLaterMilestoneOfAReadWinsAndAReadWithoutOneKeepsIt)
{
    show();
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads.first(), (std::pair<QString, qint64>{QStringLiteral("e1"), 0}));
    gates.last().complete({setupChecklistEvent(3, "milestone", setupChecklistMilestone("Booting", {QStringLiteral("Queued")})),
                           setupChecklistEvent(4, "log"),
                           setupChecklistEvent(5, "milestone",
                                               setupChecklistMilestone("Cloning", {QStringLiteral("Queued"), QStringLiteral("Booted")}))});
    ASSERT_TRUE(test::pumpUntil([&] { return checklist->progress().has_value(); }));
    EXPECT_EQ(checklist->progress()->step, QStringLiteral("Cloning"));
    EXPECT_EQ(checklist->progress()->done, (QStringList{QStringLiteral("Queued"), QStringLiteral("Booted")}));
    EXPECT_EQ(checklist->lastSequence(), 5);

    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e1"}, {"last_sequence", 5}});
    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e2"}});
    sink(QStringLiteral("execution.attention"), Json{{"execution_id", "e1"}});
    EXPECT_EQ(reads.size(), 1) << "a sequence already seen, another execution, another kind: no read";

    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e1"}});
    ASSERT_EQ(reads.size(), 2) << "no sequence given: read";
    EXPECT_EQ(reads.last().second, 5) << "after the last sequence seen";
    gates.last().complete({setupChecklistEvent(6, "log")});
    QCoreApplication::processEvents();
    EXPECT_EQ(checklist->progress()->step, QStringLiteral("Cloning"));
}

TEST_F(ExecutionSetupChecklistTest, EventsDuringAReadCauseExactlyOneMoreRead)
{
    show();
    ASSERT_EQ(reads.size(), 1);
    for (int i = 6; i < 9; ++i)
        sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e1"}, {"last_sequence", i}});
    EXPECT_EQ(reads.size(), 1);
    gates.last().complete({setupChecklistEvent(8, "log")});
    ASSERT_TRUE(test::pumpUntil([&] { return reads.size() == 2; }));
    gates.last().fail(std::runtime_error("gone"));
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(reads.size(), 2);
    sink(QStringLiteral("execution.changed"), Json{{"execution_id", "e1"}, {"last_sequence", 9}});
    EXPECT_EQ(reads.size(), 3) << "a failed read does not stop the next";
}

} // namespace
} // namespace tolvik
