#include "screens/tasks/editor/task_editor_sections.h"

#include "dev_backend.h"
#include "providers/agents/agent_trigger_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/store/task_notifier.h"
#include "models/tasks/records/title_focus.h"
#include "tasks/task_routes.h"
#include "widgets/tasks/sections/task_subtasks_section.h"
#include "services/auth/process_sign_in.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/tasks/row/task_inline_title.h"
#include "widgets/tasks/sections/task_automations_section.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace tolvik {
namespace {

// Ada, signed in to a window, has one automation on her task "t".
class TaskAutomationsBindingTest : public ::testing::Test
{
protected:
    TaskAutomationsBindingTest()
    {
        window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        NewAgentTrigger values;
        values.name = QStringLiteral("Nightly digest");
        values.promptTemplate = QStringLiteral("Summarise the day");
        values.triggerType = QStringLiteral("interval");
        values.intervalSeconds = 3600;
        values.owningTaskId = QStringLiteral("t");
        trigger = test::waitForTask(window.state().read(agentTriggersProvider).createTrigger(values)).id();
        TaskData data;
        data.id = QStringLiteral("t");
        data.title = QStringLiteral("Launch");
        section.reset(makeBoundAutomationsSection(window.state(), Task(std::move(data)), {}));
    }
    ~TaskAutomationsBindingTest() override
    {
        section.reset();
        window.signOut();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::shared_ptr<void> shown;
    QString trigger;
    std::unique_ptr<TaskAutomationsSection> section;
};

// The row's press (its rights are the control's own rule, tested with the control) reaches the
// binding as toggleRequested after the action slot is taken.
void pressedToggle(TaskAutomationsSection& section, const QString& trigger, bool active)
{
    ASSERT_TRUE(section.begin(AutomationRowAction::toggle, trigger));
    Q_EMIT section.toggleRequested(trigger, active);
}

TEST_F(TaskAutomationsBindingTest, ARefusedToggleShowsTheServersDetailAndTheNextOneGoesThrough)
{
    ASSERT_TRUE(test::pumpUntil([&] { return section->inputs().triggers.size() == 1; }));
    const QString path = QStringLiteral("/api/v1/agent-tasks/triggers/") + trigger;
    process.backend()->overrideRoute("PATCH", path,
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "Paused by an admin"}}));
    pressedToggle(*section, trigger, false);
    ASSERT_TRUE(test::pumpUntil([&] { return section->isIdle(); }));
    EXPECT_EQ(section->errorOf(trigger), QStringLiteral("Paused by an admin"));
    EXPECT_TRUE(section->inputs().triggers.first().isActive()) << "the switch stays as it was";

    pressedToggle(*section, trigger, false);
    EXPECT_FALSE(section->errorOf(trigger)) << "a new action clears the text";
    ASSERT_TRUE(test::pumpUntil([&] { return section->isIdle(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return !section->inputs().triggers.first().isActive(); }));
    EXPECT_FALSE(section->errorOf(trigger));
}

// Ada's task "p" is held by the window's store and stands in the stand-in.
class TaskSubtasksBindingTest : public ::testing::Test
{
protected:
    TaskSubtasksBindingTest()
    {
        window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        devbackend::standInPutTask(process.backend()->store(),
                                   Json{{"id", "p"}, {"title", "Parent"}, {"created_by", ada.account().userId.toStdString()}});
        TaskData data;
        data.id = QStringLiteral("p");
        data.title = QStringLiteral("Parent");
        data.createdBy = ada.account().userId;
        parent = Task(std::move(data));
        window.state().read(taskProvider).put({parent});
    }
    ~TaskSubtasksBindingTest() override
    {
        EXPECT_TRUE(test::pumpUntil([this] { return window.state().read(taskProvider).state().pendingCreates.isEmpty(); }));
        window.signOut();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::shared_ptr<void> shown;
    Task parent;
};

TEST_F(TaskSubtasksBindingTest, AnAddedSubtaskShowsAtOnceAndItsTitleTakesTheFocus)
{
    QStringList opened;
    std::unique_ptr<TaskSubtasksSection> section(makeBoundSubtasksSection(
        window.state(), parent, true, false, {}, [&opened](const Task& subtask) { opened.append(subtask->id); }));
    section->resize(640, 400);
    section->show();
    section->activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading(); }));
    EXPECT_EQ(section->bodyText(), QStringLiteral("Nothing broken down yet — add the first step below."));

    // "Add subtask" pressed with the mouse, a name typed at 40 keys a second, then Return.
    QWidget* pill = section->headerAddPill();
    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(pill->width() / 2, pill->height() / 2));
    ASSERT_TRUE(test::pumpUntil([&] { return section->keys().size() == 1; }));
    const QString key = section->keys().first();
    const QString id = key.mid(QStringLiteral("subtask-row-").size());
    EXPECT_EQ(section->rowFacts(key)->title, QStringLiteral("Untitled subtask"));
    ASSERT_TRUE(test::pumpUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }))
        << "the new row's title has the keyboard";
    EXPECT_EQ(section->titlingId(), id);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Check the rollout"), Qt::NoModifier, 25);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // The stand-in holds the child with that title; the next row has the keyboard, and Escape there
    // leaves no other new task.
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto stored = process.backend()->store().task(id);
        return stored && stored->row.value("title", std::string()) == "Check the rollout";
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return section->isDrafting() && !section->titlingId(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isDrafting() && section->keys().size() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return window.state().read(taskProvider).state().pendingCreates.isEmpty(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return section->rowFacts(key)->title == QStringLiteral("Check the rollout"); }));
    section->openRow(key);
    EXPECT_EQ(opened, QStringList{id});
}

// "a" Return "b" Return "c" Return: each Return makes the next subtask, named in the order typed,
// whether the keys come at 40 a second or all before the window draws again (typed ahead into
// the field of the row before); Escape in the field for the next one makes nothing more.
TEST_F(TaskSubtasksBindingTest, EachReturnMakesTheNextSubtaskInOrder)
{
    std::unique_ptr<TaskSubtasksSection> section(makeBoundSubtasksSection(window.state(), parent, true, false, {}, {}));
    section->resize(640, 600);
    section->show();
    section->activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading(); }));
    const auto titles = [&] {
        QStringList shown;
        for (const QString& key : section->keys())
            if (const std::optional<TaskSubtasksSection::RowFacts> facts = section->rowFacts(key))
                shown << facts->title;
        return shown;
    };
    // The stand-in's children of "p", as it lists them: oldest first.
    const auto storedTitles = [&] {
        QList<devbackend::TaskRecord> children;
        for (const devbackend::TaskRecord& record : process.backend()->store().tasks())
            if (record.row.value("parent_ids", Json::array()).dump().find("\"p\"") != std::string::npos
                && record.row.value("deleted_at", Json()).is_null())
                children << record;
        std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
            return a.row.value("created_at", std::string()) < b.row.value("created_at", std::string());
        });
        QStringList stored;
        for (const devbackend::TaskRecord& record : children)
            stored << QString::fromStdString(record.row.value("title", std::string()));
        return stored;
    };
    QStringList expected;
    for (const int delayMs : {25, 0}) {
        QWidget* pill = section->headerAddPill();
        QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(pill->width() / 2, pill->height() / 2));
        ASSERT_TRUE(test::pumpUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
        const QStringList names = delayMs ? QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                          : QStringList{QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
        // Each key to whatever has the keyboard when it comes.
        const auto key = [delayMs](const std::function<void(QWidget*)>& press) {
            if (delayMs)
                QTest::qWait(delayMs);
            if (QWidget* focus = QApplication::focusWidget())
                press(focus);
        };
        for (const QString& name : names) {
            key([&name](QWidget* focus) { QTest::keyClicks(focus, name); });
            key([](QWidget* focus) { QTest::keyClick(focus, Qt::Key_Return); });
        }
        expected << names;
        const auto named = [&] {
            QStringList shown = titles();
            shown.removeAll(QStringLiteral("Untitled subtask"));
            std::sort(shown.begin(), shown.end());
            return shown;
        };
        ASSERT_TRUE(test::pumpUntil([&] { return named() == expected && section->isDrafting(); }))
            << titles().join(u',').toStdString();
        // The new row takes the keyboard on a later turn than it shows.
        ASSERT_TRUE(test::pumpUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }))
            << "the row after the last named has the keyboard";
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus, Qt::Key_Escape);
        ASSERT_TRUE(test::pumpUntil([&] { return !section->isDrafting() && titles() == expected; }))
            << titles().join(u',').toStdString() << " held " << storedTitles().join(u',').toStdString();
        ASSERT_TRUE(test::pumpUntil([&] { return window.state().read(taskProvider).state().pendingCreates.isEmpty(); }));
        ASSERT_TRUE(test::pumpUntil([&] { return storedTitles() == expected; })) << storedTitles().join(u',').toStdString();
    }
}

// The next row's field shows a turn before it takes the keyboard: a key that comes in between
// (still in the field before) names that row and is not typed over when the field takes the focus.
TEST_F(TaskSubtasksBindingTest, AKeyBetweenTheNextFieldShowingAndTakingTheKeyboardNamesThatRow)
{
    std::unique_ptr<TaskSubtasksSection> section(makeBoundSubtasksSection(window.state(), parent, true, false, {}, {}));
    section->resize(640, 600);
    section->show();
    section->activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading(); }));
    QWidget* pill = section->headerAddPill();
    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(pill->width() / 2, pill->height() / 2));
    ASSERT_TRUE(test::pumpUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    QWidget* first = QApplication::focusWidget();

    struct KeyOnShow : QObject
    {
        QWidget* first = nullptr;
        bool typed = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* field = qobject_cast<TaskInlineTitle*>(watched);
            if (!typed && field && event->type() == QEvent::Show && !field->isAncestorOf(first)) {
                typed = true;
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("T"));
            }
            return false;
        }
    } keyOnShow;
    keyOnShow.first = first;
    qApp->installEventFilter(&keyOnShow);
    QTest::keyClicks(first, QStringLiteral("Sign off"));
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] {
        return keyOnShow.typed && qobject_cast<QLineEdit*>(QApplication::focusWidget()) && QApplication::focusWidget() != first;
    }));
    qApp->removeEventFilter(&keyOnShow);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ell the team"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] {
        return qobject_cast<QLineEdit*>(QApplication::focusWidget()) && section->isDrafting()
               && qobject_cast<QLineEdit*>(QApplication::focusWidget())->text().isEmpty();
    }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    const auto titles = [&] {
        QStringList shown;
        for (const QString& key : section->keys())
            if (const std::optional<TaskSubtasksSection::RowFacts> facts = section->rowFacts(key))
                shown << facts->title;
        return shown;
    };
    ASSERT_TRUE(test::pumpUntil([&] {
        return !section->isDrafting() && titles() == QStringList{QStringLiteral("Sign off"), QStringLiteral("Tell the team")};
    })) << titles().join(u',').toStdString();
}

// Escape right after a Return (before anything is typed for the next subtask, at whatever point
// the next field is on its way) makes nothing: the only create is the one "Add subtask" made, and
// the stand-in never holds an untitled child, not even one deleted again.
TEST_F(TaskSubtasksBindingTest, EscapeRightAfterReturnSendsNoEmptySubtask)
{
    std::unique_ptr<TaskSubtasksSection> section(makeBoundSubtasksSection(window.state(), parent, true, false, {}, {}));
    section->resize(640, 600);
    section->show();
    section->activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading(); }));
    const auto createsSent = [&] {
        qsizetype creates = 0;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog())
            creates += request.method == "POST"
                       && (request.path == QStringLiteral("/api/v1/tasks") || request.path == QStringLiteral("/api/v1/tasks/"));
        return creates;
    };
    const auto heldChildren = [&] {
        QStringList held;
        for (const devbackend::TaskRecord& record : process.backend()->store().tasks())
            if (record.row.value("parent_ids", Json::array()).dump().find("\"p\"") != std::string::npos)
                held << QString::fromStdString(record.row.value("title", std::string()));
        held.sort();
        return held;
    };
    QStringList names;
    for (const bool waitForNextField : {false, true}) {
        SCOPED_TRACE(waitForNextField ? "Escape once the next field has the keyboard" : "Escape at once");
        QWidget* pill = section->headerAddPill();
        QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(pill->width() / 2, pill->height() / 2));
        ASSERT_TRUE(test::pumpUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
        QWidget* first = QApplication::focusWidget();
        names << (waitForNextField ? QStringLiteral("Second step") : QStringLiteral("First step"));
        QTest::keyClicks(first, names.last());
        QTest::keyClick(first, Qt::Key_Return);
        if (waitForNextField)
            ASSERT_TRUE(test::pumpUntil([&] {
                return qobject_cast<QLineEdit*>(QApplication::focusWidget()) && QApplication::focusWidget() != first;
            }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(test::pumpUntil([&] { return heldChildren().contains(names.last()); }));
        // A create an Enter asked for is pending from the Enter on, until it has gone out.
        ASSERT_TRUE(test::pumpUntil([&] { return window.state().read(taskProvider).state().pendingCreates.isEmpty(); }));
        EXPECT_EQ(createsSent(), names.size());
        EXPECT_EQ(heldChildren(), names);
        EXPECT_TRUE(test::pumpUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) == nullptr; }))
            << "Escape closed the field";
    }
}

// Escape leaves the new subtask untitled and gives the keyboard back; a blank name changes nothing.
TEST_F(TaskSubtasksBindingTest, EscapeInANewSubtasksTitleKeepsItUntitled)
{
    std::unique_ptr<TaskSubtasksSection> section(makeBoundSubtasksSection(window.state(), parent, true, false, {}, {}));
    section->resize(640, 400);
    section->show();
    section->activateWindow();
    ASSERT_TRUE(test::pumpUntil([&] { return !section->isLoading(); }));
    QWidget* pill = section->headerAddPill();
    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(pill->width() / 2, pill->height() / 2));
    ASSERT_TRUE(test::pumpUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::pumpUntil([&] { return !section->titlingId(); }));
    ASSERT_EQ(section->keys().size(), 1);
    EXPECT_EQ(section->rowFacts(section->keys().first())->title, QStringLiteral("Untitled subtask"));
}

} // namespace
} // namespace tolvik
