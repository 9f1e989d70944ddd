#include "screens/dashboard/act_view_screen.h"

#include "dev_backend.h"
#include "http_message.h"
#include "providers/auth/auth_notifier.h"
#include "providers/dashboard/review_items_provider.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "store.h"
#include "support/calendar_local_test.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/time/local_zone.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/dashboard/review_card.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

// Ada's review page over her signed-in window's task store and the stand-in.
class ActViewScreenTest : public test::CalendarLocalTest
{
protected:
    void SetUp() override
    {
        test::CalendarLocalTest::SetUp();
        window.signIn(ada);
        today = toLocalDateTime(process.clock().now()).date();
    }
    void TearDown() override
    {
        delete screen;
        test::CalendarLocalTest::TearDown();
    }

    // Created `daysAgo` local days before today at a local wall time ("23:30").
    Instant localAt(int daysAgo, const char* time) const
    {
        return *instantFromDateTime(QDateTime(today.addDays(-daysAgo), QTime::fromString(QString::fromLatin1(time), u"HH:mm"),
                                              localTimeZone()));
    }
    QString dayKey(int daysAgo) const { return QStringLiteral("day:") + today.addDays(-daysAgo).toString(Qt::ISODate); }
    void seed(const QString& id, Instant created, Json more = Json::object())
    {
        Json row{{"id", id.toStdString()},
                 {"title", QString(QStringLiteral("Title ") + id).toStdString()},
                 {"created_by", adaId().toStdString()},
                 {"created_at", formatWireTime(created).toStdString()}};
        row.update(more);
        devbackend::standInPutTask(process.backend()->store(), row);
    }
    void load()
    {
        ASSERT_TRUE(test::waitForTask(store().list().loadTasks(true)));
    }
    void open()
    {
        ActViewScreen::Hooks hooks;
        hooks.notice = [this](const QString& text, int ms) { notices.append({text, ms}); };
        hooks.push = [this](const QString& to) { pushed << to; };
        screen = new ActViewScreen(window.state(), hooks, &shown.window);
        screen->resize(700, 560);
        screen->show();
        QCoreApplication::processEvents();
    }
    QString adaId() const { return ada.account().userId; }
    TaskNotifier& store() { return window.state().read(taskProvider); }
    QList<devbackend::HttpRequest> puts(const QString& id)
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/") + id, "PUT");
    }
    template<typename T>
    T* openContent() const
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&shown.window)) {
            if (auto* content = route->content() ? route->content()->findChild<T*>() : nullptr)
                return content;
        }
        return nullptr;
    }
    AppButton* openButton(const QString& label) const
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&shown.window)) {
            for (AppButton* button : route->findChildren<AppButton*>())
                if (button->label() == label && button->isVisible())
                    return button;
        }
        return nullptr;
    }
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const auto& [text, ms] : notices)
            texts << text;
        return texts;
    }

    test::TestProcessContext process;
    test::TestWindow window{process};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::SnackWindow shown{900, 700};
    QDate today;
    QPointer<ActViewScreen> screen;
    QList<std::pair<QString, int>> notices;
    QStringList pushed;
};

TEST_F(ActViewScreenTest, TasksStandNewestFirstUnderTheirLocalDaysWithTheirBadgesAndChips)
{
    // 23:30 and 00:30 in Berlin fall on one UTC day.
    seed(QStringLiteral("late"), localAt(3, "23:30"));
    seed(QStringLiteral("early"), localAt(2, "00:30"), Json{{"parent_ids", Json::array({"mission"})}});
    seed(QStringLiteral("yesterday"), localAt(1, "00:05"));
    seed(QStringLiteral("mission"), localAt(4, "09:00"), Json{{"planning_role", "project"}, {"priority", "high"}});
    seed(QStringLiteral("today"), localAt(0, "00:01"), Json{{"knowledge_reward", 0}, {"priority", "medium"}});
    ASSERT_EQ(formatWireTime(localAt(3, "23:30")).left(10), formatWireTime(localAt(2, "00:30")).left(10));
    load();
    open();
    ASSERT_FALSE(screen->showsEmpty());
    const QStringList expected{dayKey(0), QStringLiteral("task:today"), dayKey(1), QStringLiteral("task:yesterday"),
                               dayKey(2), QStringLiteral("task:early"), dayKey(3), QStringLiteral("task:late"),
                               dayKey(4), QStringLiteral("task:mission"), QStringLiteral("tail")};
    EXPECT_EQ(screen->rowKeys(), expected) << "23:30 and 00:30 local share a UTC day, not a local one";
    EXPECT_EQ(screen->headerText(dayKey(0)), QStringLiteral("Today"));
    EXPECT_EQ(screen->headerText(dayKey(1)), QStringLiteral("Yesterday"));
    EXPECT_EQ(screen->headerText(dayKey(3)), QLocale(QStringLiteral("en_US")).toString(today.addDays(-3), u"dddd, MMM d"));

    ReviewCard* early = screen->cardFor(QStringLiteral("early"));
    ASSERT_NE(early, nullptr);
    EXPECT_TRUE(early->view().assistantMade) << "a person's task with a parent link";
    EXPECT_EQ(early->view().timeText, QStringLiteral("12:30 AM"));
    QStringList earlyChips;
    for (const ReviewChip& chip : early->view().chips)
        earlyChips << chip.name + QLatin1Char('=') + chip.text;
    EXPECT_EQ(earlyChips, (QStringList{QStringLiteral("status=To Do"), QStringLiteral("knowledge=10K"),
                                       QStringLiteral("mission=Title mission")}));
    ReviewCard* today = screen->cardFor(QStringLiteral("today"));
    ASSERT_NE(today, nullptr);
    EXPECT_FALSE(today->view().assistantMade);
    ASSERT_EQ(today->view().chips.size(), 1) << "no priority chip for medium, no K chip for 0";
    ReviewCard* mission = screen->cardFor(QStringLiteral("mission"));
    ASSERT_NE(mission, nullptr);
    ASSERT_GE(mission->view().chips.size(), 2);
    EXPECT_EQ(mission->view().chips[1].tone, ReviewChip::Tone::warning);
}

TEST_F(ActViewScreenTest, WithoutASignedInUserOrTasksTheEmptyStateShows)
{
    open();
    EXPECT_TRUE(screen->showsEmpty());
    seed(QStringLiteral("t1"), localAt(0, "00:02"));
    load();
    EXPECT_TRUE(test::pumpUntil([&] { return !screen->showsEmpty(); }));
    window.signOut();
    EXPECT_TRUE(test::pumpUntil([&] { return screen->showsEmpty(); }));
}

TEST_F(ActViewScreenTest, TheCurrencyEditorWritesOnlyWhatWasGivenAndRefusesARatingOutOfRange)
{
    seed(QStringLiteral("t1"), localAt(0, "00:02"), Json{{"gratification_rating", 4}});
    load();
    open();
    screen->openEditor(QStringLiteral("t1"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->editor() != nullptr; }));
    screen->editor()->currencyButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->currencyEditor() != nullptr; }));
    ReviewCurrencyEditor* editor = screen->currencyEditor();
    EXPECT_EQ(editor->knowledgeField()->text(), QStringLiteral("10"));
    EXPECT_EQ(editor->ratingField()->text(), QStringLiteral("4"));

    editor->ratingField()->setText(QStringLiteral("6"));
    openButton(QStringLiteral("Save"))->activate();
    QCoreApplication::processEvents();
    EXPECT_NE(screen->currencyEditor(), nullptr) << "refused input keeps the dialog open";
    EXPECT_TRUE(puts(QStringLiteral("t1")).isEmpty());
    EXPECT_TRUE(notices.isEmpty());

    editor->knowledgeField()->setText(QStringLiteral("0"));
    editor->ratingField()->setText(QString());
    openButton(QStringLiteral("Save"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return noticeTexts().contains(QStringLiteral("Currency updated")); }));
    const QList<devbackend::HttpRequest> sent = puts(QStringLiteral("t1"));
    ASSERT_EQ(sent.size(), 1);
    Json body = Json::parse(sent[0].body.toStdString());
    ASSERT_TRUE(body.is_object());
    QStringList keys;
    for (const auto& [key, value] : body.items())
        if (!QString::fromStdString(key).startsWith(QLatin1Char('_')))
            keys << QString::fromStdString(key);
    EXPECT_EQ(keys, QStringList{QStringLiteral("knowledge_reward")});
    EXPECT_EQ(body["knowledge_reward"], 0);
    EXPECT_EQ((*store().state().taskById(QStringLiteral("t1")))->knowledgeReward, 0);
    EXPECT_EQ((*store().state().taskById(QStringLiteral("t1")))->gratificationRating, 4) << "the stored rating stays";
}

TEST_F(ActViewScreenTest, AnActionChipSavesWhatWasTypedInsteadOfDroppingIt)
{
    seed(QStringLiteral("t1"), localAt(0, "00:02"));
    load();
    open();
    screen->openEditor(QStringLiteral("t1"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->editor() != nullptr; }));
    screen->editor()->titleField()->setText(QStringLiteral("  Renamed  "));
    screen->editor()->descriptionField()->setText(QStringLiteral("Typed before opening"));
    screen->editor()->openButton()->activate();
    EXPECT_EQ(pushed, QStringList{QStringLiteral("/tasks/t1")});
    ASSERT_TRUE(test::pumpUntil([&] { return noticeTexts().contains(QStringLiteral("Task updated")); }));
    const Task saved = *store().state().taskById(QStringLiteral("t1"));
    EXPECT_EQ(saved->title, QStringLiteral("Renamed"));
    EXPECT_EQ(saved->description, QStringLiteral("Typed before opening"));

    // A blank title saves nothing and keeps the sheet.
    screen->openEditor(QStringLiteral("t1"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->editor() != nullptr && screen->editor()->isVisible(); }));
    screen->editor()->titleField()->setText(QStringLiteral("   "));
    const qsizetype before = puts(QStringLiteral("t1")).size();
    screen->editor()->saveButton()->activate();
    QCoreApplication::processEvents();
    EXPECT_NE(screen->editor(), nullptr);
    EXPECT_EQ(puts(QStringLiteral("t1")).size(), before);
}

TEST_F(ActViewScreenTest, KeepingWritesNothingAndARefusedDeleteBringsTheCardBack)
{
    seed(QStringLiteral("t1"), localAt(0, "00:02"));
    load();
    open();
    ReviewCard* card = screen->cardFor(QStringLiteral("t1"));
    ASSERT_NE(card, nullptr);
    card->swipeBy(ReviewCard::kSwipeThreshold + 10);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0], (std::pair<QString, int>{QStringLiteral("Kept \"Title t1\""), 1000}));
    EXPECT_EQ(card->swipeOffset(), 0);
    EXPECT_TRUE(puts(QStringLiteral("t1")).isEmpty());

    process.backend()->overrideRoute(
        "DELETE", QStringLiteral("/api/v1/tasks/t1"),
        devbackend::ScriptedAnswer::json(
            403, Json{{"error", {{"code", "forbidden"}, {"message", "Not yours to delete"}, {"details", Json::object()}}}}));
    card->swipeBy(-(ReviewCard::kSwipeThreshold + 10));
    AppButton* confirm = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (confirm = openButton(QStringLiteral("Delete"))) != nullptr; }));
    confirm->activate();
    EXPECT_TRUE(test::pumpUntil([&] {
        return !process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t1"), "DELETE").isEmpty()
            && store().state().taskById(QStringLiteral("t1")).has_value() && !screen->isRemoved(QStringLiteral("t1"));
    })) << "refused: the store puts the task back and the card shows again";
    ASSERT_TRUE(test::pumpUntil([&] { return screen->cardFor(QStringLiteral("t1")) != nullptr; }));
    EXPECT_TRUE(screen->cardFor(QStringLiteral("t1"))->isVisibleTo(screen->list()->viewport()));
}

TEST_F(ActViewScreenTest, TheMissionPickerSaysWhenThereIsNoneAndMovesTheTaskUnderAChosenOne)
{
    seed(QStringLiteral("t1"), localAt(0, "00:02"));
    load();
    open();
    screen->openEditor(QStringLiteral("t1"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->editor() != nullptr; }));
    screen->editor()->missionButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return noticeTexts().contains(QStringLiteral("No missions available")); }));
    EXPECT_EQ(screen->missionPicker(), nullptr);

    seed(QStringLiteral("m1"), localAt(3, "08:00"), Json{{"planning_role", "project"}});
    load();
    screen->openEditor(QStringLiteral("t1"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->editor() != nullptr && screen->editor()->isVisible(); }));
    screen->editor()->missionButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->missionPicker() != nullptr; }));
    AppButton* row = openButton(QStringLiteral("Title m1"));
    ASSERT_NE(row, nullptr);
    row->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return noticeTexts().contains(QStringLiteral("Mission updated")); }));
    EXPECT_TRUE(test::pumpUntil([&] {
        const std::optional<Task> task = store().state().taskById(QStringLiteral("t1"));
        return task && (*task)->parentLinkIds == QStringList{QStringLiteral("m1")};
    }));
}

} // namespace
} // namespace tolvik
