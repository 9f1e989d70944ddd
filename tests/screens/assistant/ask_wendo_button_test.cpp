#include "screens/assistant/ask_wendo_button.h"
#include "support/fixtures/ask_wendo_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Goal draftGoal(const char* id, const char* title, bool draft)
{
    return Goal::fromJson(Json{{"id", id}, {"title", title}, {"draft", draft}});
}

} // namespace

TEST(WendoSubjectOf, ADraftGoalWithoutATitleIsNamedNewGoal)
{
    struct Case
    {
        Goal goal;
        std::optional<QString> title;
    };
    const Case cases[] = {
        {draftGoal("g1", "", true), QStringLiteral("New goal")},
        {draftGoal("g1", "   ", true), QStringLiteral("New goal")},
        {draftGoal("g1", "Ship it", true), std::nullopt},
        {draftGoal("g1", "", false), std::nullopt},
    };
    for (const Case& c : cases) {
        const WendoSubject subject = wendoSubjectOf(c.goal);
        EXPECT_EQ(subject.taskId, QStringLiteral("g1"));
        EXPECT_EQ(subject.title, c.title) << c.goal.task->title.toStdString() << c.goal.draft;
    }
}

TEST(AskWendoButtonForm, IconOnlyOnlyWithAnIcon)
{
    StateContainer state;
    struct Case
    {
        std::optional<char32_t> icon;
        bool iconOnly;
        bool iconForm;
    };
    const Case cases[] = {{0xE412, true, true}, {std::nullopt, true, false}, {0xE412, false, false}};
    for (const Case& c : cases) {
        AskWendoButtonConfig config;
        config.label = QStringLiteral("Ask Wendo");
        config.icon = c.icon;
        config.iconOnly = c.iconOnly;
        AskWendoButton button(state, config);
        EXPECT_EQ(button.isIconOnlyForm(), c.iconForm);
        EXPECT_EQ(qobject_cast<AppIconButton*>(button.control()) != nullptr, c.iconForm);
        EXPECT_EQ(qobject_cast<AppButton*>(button.control()) != nullptr, !c.iconForm);
    }
}

class AskWendoButtonTest : public AskWendoFixture
{
protected:
    AskWendoButton* button(Goal goal, bool stage = false)
    {
        AskWendoButtonConfig config;
        config.goal = std::move(goal);
        config.prompt = QStringLiteral("help me set key results");
        config.label = QStringLiteral("Ask Wendo");
        config.stage = stage;
        auto* made = new AskWendoButton(*ask, config, &window.window);
        made->show();
        return made;
    }

    test::SnackWindow window{600, 500};
};

TEST_F(AskWendoButtonTest, ADraftGoalWithoutATitleGetsAThreadNamedNewGoalAndASecondPressWhileBusyDoesNothing)
{
    Completer<void> gate;
    int creates = 0;
    const auto create = calls.createPrivateThread;
    calls.createPrivateThread = [&, create](QString taskId, QStringList seats) -> QCoro::Task<ChatRoom> {
        ++creates;
        const Completer<void> wait = gate;
        co_await wait.task();
        co_return co_await create(std::move(taskId), std::move(seats));
    };
    AskWendoButton* ask = button(draftGoal("goal-1", "  ", true));
    ask->press();
    ASSERT_TRUE(test::pumpUntil([&] { return creates == 1; }));
    EXPECT_TRUE(ask->isBusy());
    EXPECT_FALSE(ask->control()->interactionEnabled());
    EXPECT_TRUE(qobject_cast<AppButton*>(ask->control())->isLoading());
    ask->press();
    Q_EMIT ask->control()->tapped();
    QCoreApplication::processEvents();
    EXPECT_EQ(creates, 1);

    gate.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !ask->isBusy(); }));
    quiesce();
    EXPECT_TRUE(ask->control()->interactionEnabled());
    bool named = false;
    for (const ChatRoom& room : rooms().state().chatRooms)
        named = named || room.name == QStringLiteral("New goal");
    EXPECT_TRUE(named);
    EXPECT_EQ(sendRequests(), 1);
}

TEST_F(AskWendoButtonTest, AFailureRestoresTheIdleLook)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/task-room"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    AskWendoButton* ask = button(draftGoal("goal-2", "Grow", false), true);
    ask->press();
    ASSERT_TRUE(test::pumpUntil([&] { return !ask->isBusy(); }));
    EXPECT_TRUE(ask->control()->interactionEnabled());
    EXPECT_TRUE(window.snacks->isShowing());
}

} // namespace tolvik
