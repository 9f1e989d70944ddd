#include "widgets/tasks/links/task_link_picker.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>


namespace tolvik {

namespace {

TaskLinkOption taskLinkPickerTestOption(const char* id)
{
    return TaskLinkOption{QString::fromLatin1(id), QString::fromLatin1(id), {}, {}, {}, {}};
}

} // namespace

TEST(TaskLinkPickerBodyTest, PagedSearchWaitsForTypingToSettle)
{
    test::FakeClock clock;
    QStringList asked;
    TaskLinkPickerOptions options;
    options.searchPage = [&asked](QString query, std::optional<QString>) -> QCoro::Task<TaskLinkPage> {
        asked << query;
        TaskLinkPage page;
        page.options = {taskLinkPickerTestOption("a")};
        co_return page;
    };
    TaskLinkPickerBody body({}, QStringLiteral("process"), {}, options, nullptr);
    EXPECT_EQ(asked, QStringList{QString()}) << "the first page is asked at opening";
    body.setQuery(QStringLiteral("ab"));
    clock.advanceMs(200);
    body.setQuery(QStringLiteral("abc "));
    clock.advanceMs(299);
    EXPECT_EQ(asked.size(), 1);
    clock.advanceMs(1);
    EXPECT_EQ(asked, (QStringList{QString(), QStringLiteral("abc")}));
    EXPECT_EQ(TaskLinkPickerBody::pluralOf(QStringLiteral("process"), {}), QStringLiteral("processes"));
    EXPECT_EQ(TaskLinkPickerBody::titleOf(QStringLiteral("room"), {}), QStringLiteral("Link Thread"));
}

TEST(TaskLinkPickerBodyTest, LinkedLockedAndRemovableRowsAndEnter)
{
    QStringList added;
    QStringList removed;
    TaskLinkPickerOptions options;
    options.lockedIds = {QStringLiteral("locked")};
    options.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
        co_return QList<TaskLinkOption>{taskLinkPickerTestOption("locked"), taskLinkPickerTestOption("linked"),
                                        taskLinkPickerTestOption("free")};
    };
    {
        // Without a remove action a linked row cannot be chosen; Enter skips it and the locked one.
        TaskLinkPickerBody body({QStringLiteral("linked")}, QStringLiteral("task"),
                                [&added](QString id) { added << id; }, options, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return !body.searching(); }));
        body.pick(QStringLiteral("linked"));
        body.pick(QStringLiteral("locked"));
        EXPECT_TRUE(added.isEmpty());
        Q_EMIT body.searchField()->submitted(QString());
        EXPECT_EQ(added, QStringList{QStringLiteral("free")});
        EXPECT_EQ(body.addedCount(), 1);
    }
    added.clear();
    options.onRemove = [&removed](QString id) { removed << id; };
    TaskLinkPickerBody body({QStringLiteral("linked")}, QStringLiteral("task"), [&added](QString id) { added << id; },
                            options, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return !body.searching(); }));
    Q_EMIT body.searchField()->submitted(QString());
    EXPECT_EQ(removed, QStringList{QStringLiteral("linked")}) << "with a remove action Enter unlinks the first linked row";
    EXPECT_FALSE(body.isLinked(QStringLiteral("linked")));
    EXPECT_EQ(body.addedCount(), 0) << "an id linked at opening and removed changes no count";
    body.pick(QStringLiteral("linked"));
    EXPECT_EQ(added, QStringList{QStringLiteral("linked")});
    EXPECT_TRUE(body.isLinked(QStringLiteral("linked")));
}

// Many options: rows exist only for what shows, under their section headings;
// a pick rebuilds its own row only, and Down from the field reaches the first.
TEST(TaskLinkPickerBodyTest, ManyOptionsBuildOnlyTheRowsOnScreen)
{
    QStringList added;
    TaskLinkPickerOptions options;
    options.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
        QList<TaskLinkOption> found;
        for (int i = 0; i < 300; ++i) {
            TaskLinkOption option = taskLinkPickerTestOption("");
            option.id = QStringLiteral("t%1").arg(i);
            option.title = QStringLiteral("Task %1").arg(i);
            option.section = i < 150 ? QStringLiteral("Mine") : QStringLiteral("Others");
            found << option;
        }
        co_return found;
    };
    QWidget window;
    auto* body = new TaskLinkPickerBody({QStringLiteral("t1")}, QStringLiteral("task"),
                                        [&added](QString id) { added << id; }, options, nullptr, &window);
    window.resize(320, 500);
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] { return !body->searching(); }));
    QCoreApplication::processEvents();
    KeyedList* list = body->list();
    EXPECT_EQ(list->count(), 302); // two headings and the options
    EXPECT_LE(list->height(), TaskLinkPickerBody::kListMaxHeight);
    EXPECT_LT(list->liveRowCount(), 60);
    EXPECT_FALSE(body->optionRow(QStringLiteral("t299")));
    QWidget* first = body->optionRow(QStringLiteral("t0"));
    QWidget* second = body->optionRow(QStringLiteral("t2"));
    ASSERT_TRUE(first && second);
    auto* linked = body->optionRow(QStringLiteral("t1"))->findChild<MenuRow*>();
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->isSelected());

    body->pick(QStringLiteral("t2"));
    QCoreApplication::processEvents();
    EXPECT_EQ(added, QStringList{QStringLiteral("t2")});
    EXPECT_EQ(body->optionRow(QStringLiteral("t0")), first);
    ASSERT_TRUE(body->optionRow(QStringLiteral("t2")));
    EXPECT_NE(body->optionRow(QStringLiteral("t2")), second);
    EXPECT_TRUE(body->optionRow(QStringLiteral("t2"))->findChild<MenuRow*>()->isSelected());

    list->scrollToKey(list->keyAt(list->count() - 1));
    QCoreApplication::processEvents();
    ASSERT_TRUE(body->optionRow(QStringLiteral("t299")));
    EXPECT_EQ(body->optionRow(QStringLiteral("t299"))->findChild<MenuRow*>()->objectName(),
              QStringLiteral("taskLinkOption-t299"));
    list->scrollToKey(list->keyAt(0));
    QCoreApplication::processEvents();

    body->searchField()->editor()->setFocus();
    QTest::keyClick(body->searchField()->editor(), Qt::Key_Down);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("taskLinkOption-t0"));
}

} // namespace tolvik

namespace tolvik {

// An anchored picker opened from controls near the window's edges stays whole
// inside the window, 8 from every edge, below its control or flipped above it.
TEST(TaskLinkPickerPlacementTest, AnAnchoredPickerStaysInsideTheWindow)
{
    struct Case
    {
        const char* name;
        QRect control;
        bool below;
    };
    const Case cases[] = {
        {"right edge, room below", QRect(760, 60, 132, 28), true},
        {"right edge, no room below", QRect(760, 560, 132, 28), false},
        {"left edge, no room below", QRect(8, 580, 100, 28), false},
    };
    for (const Case& c : cases) {
        test::SnackWindow host(900, 640);
        auto* control = new QWidget(&host.window);
        control->setGeometry(c.control);
        control->show();
        control->lower();
        TaskLinkPickerOptions options;
        options.anchor = control;
        options.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
            co_return QList<TaskLinkOption>{TaskLinkOption{QStringLiteral("r1"), QStringLiteral("Launch"), {}, {}, {}, {}}};
        };
        spawn(TaskLinkPicker::show(control, {}, QStringLiteral("room"), [](QString) {}, options), "test picker");
        test::drainEvents();
        PanelRoute* route = PanelRoute::openRoutes(&host.window).value(0);
        ASSERT_TRUE(route) << c.name;
        auto* panel = route->findChild<QWidget*>(QStringLiteral("taskLinkPickerPanel"));
        ASSERT_TRUE(panel) << c.name;
        const QRect placed(panel->mapTo(&host.window, QPoint(0, 0)), panel->size());
        EXPECT_TRUE(host.window.rect().adjusted(8, 8, -8, -8).contains(placed)) << c.name << " " << placed.x() << ","
                                                                                 << placed.y() << " " << placed.width()
                                                                                 << "x" << placed.height();
        if (c.below)
            EXPECT_GT(placed.top(), c.control.bottom()) << c.name;
        else
            EXPECT_LT(placed.bottom(), c.control.top()) << c.name;
        route->dismiss();
        test::drainEvents();
    }
}

} // namespace tolvik

#include "models/tasks/records/task.h"
#include "utils/async/completer.h"
#include "widgets/task_editor/task_section_error.h"
#include "widgets/tasks/links/task_link_action_button.h"

#include <QLabel>

#include <deque>

namespace tolvik {
namespace {

TaskLinkOption pickerEditorOption(const QString& id)
{
    TaskLinkOption option;
    option.id = id;
    option.title = id;
    return option;
}

QList<TaskLinkOption> pickerEditorOptions(const QStringList& ids)
{
    QList<TaskLinkOption> out;
    for (const QString& id : ids)
        out << pickerEditorOption(id);
    return out;
}

QStringList pickerEditorShownIds(const TaskLinkPickerBody& body)
{
    QStringList ids;
    for (const TaskLinkOption& option : body.shownOptions())
        ids << option.id;
    return ids;
}

Task pickerEditorTask(const char* id, const char* title, TaskStatus status)
{
    TaskData data;
    data.id = QString::fromLatin1(id);
    data.title = QString::fromLatin1(title);
    data.status = status;
    return Task(std::move(data));
}

} // namespace

TEST(TaskLinkPickerEditorTest, AReplyToAnOlderQueryNeverChangesTheNewerList)
{
    std::map<QString, Completer<QList<TaskLinkOption>>> answers;
    TaskLinkPickerOptions options;
    options.search = [&answers](QString query) { return answers[query].task(); };
    TaskLinkPickerBody body({}, QStringLiteral("room"), {}, options, nullptr);
    body.setQuery(QStringLiteral("a"));
    body.setQuery(QStringLiteral("ab"));
    answers[QStringLiteral("ab")].complete(pickerEditorOptions({QStringLiteral("new")}));
    answers[QStringLiteral("a")].complete(pickerEditorOptions({QStringLiteral("old")}));
    answers[QString()].complete(pickerEditorOptions({QStringLiteral("opening")}));
    test::drainEvents();
    EXPECT_EQ(pickerEditorShownIds(body), QStringList{QStringLiteral("new")});
    EXPECT_FALSE(body.searching());
}

TEST(TaskLinkPickerEditorTest, AddedCountCheckedDisabledRowsAndReturnPastALockedFirstRow)
{
    QStringList added;
    QStringList removed;
    TaskLinkPickerOptions options;
    options.lockedIds = {QStringLiteral("locked")};
    options.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
        co_return pickerEditorOptions({QStringLiteral("locked"), QStringLiteral("a"), QStringLiteral("b"),
                                       QStringLiteral("linked")});
    };
    QWidget window;
    auto* body = new TaskLinkPickerBody({QStringLiteral("linked")}, QStringLiteral("task"),
                                        [&added](QString id) { added << id; }, options, nullptr, &window);
    window.resize(360, 500);
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] { return !body->searching(); }));
    QCoreApplication::processEvents();

    // Without a remove action a linked row is checked and cannot be chosen.
    auto* linked = body->optionRow(QStringLiteral("linked"))->findChild<MenuRow*>();
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->isSelected());
    EXPECT_FALSE(linked->isRowEnabled());
    EXPECT_FALSE(body->optionRow(QStringLiteral("locked"))->findChild<MenuRow*>()->isRowEnabled());

    // Return skips the locked first row and links the second.
    Q_EMIT body->searchField()->submitted(QString());
    EXPECT_EQ(added, QStringList{QStringLiteral("a")});
    delete body;

    options.onRemove = [&removed](QString id) { removed << id; };
    added.clear();
    body = new TaskLinkPickerBody({QStringLiteral("linked")}, QStringLiteral("task"),
                                  [&added](QString id) { added << id; }, options, nullptr, &window);
    ASSERT_TRUE(test::pumpUntil([&] { return !body->searching(); }));
    auto* addedLabel = body->findChild<QLabel*>(QStringLiteral("taskLinkPickerAdded"));
    ASSERT_TRUE(addedLabel);
    body->pick(QStringLiteral("a"));
    body->pick(QStringLiteral("b"));
    EXPECT_EQ(addedLabel->text(), QStringLiteral("2 added"));
    body->pick(QStringLiteral("a"));
    EXPECT_EQ(addedLabel->text(), QStringLiteral("1 added"));
    EXPECT_FALSE(addedLabel->isHidden());
    EXPECT_EQ(removed, QStringList{QStringLiteral("a")});
    body->pick(QStringLiteral("linked")); // linked at opening: unlinking it changes no count
    EXPECT_EQ(addedLabel->text(), QStringLiteral("1 added"));
}

TEST(TaskLinkPickerEditorTest, TheBuiltInTaskSearchListsTenAtMostAndShowsItsFailure)
{
    test::FakeClock clock;
    QStringList asked;
    bool fails = false;
    TaskLinkPickerOptions options;
    options.taskSearch = [&](QString query, int limit) -> QCoro::Task<std::optional<QList<Task>>> {
        asked << query + QLatin1Char('/') + QString::number(limit);
        if (fails)
            co_return std::nullopt;
        co_return QList<Task>{pickerEditorTask("t1", "", TaskStatus::inProgress),
                              pickerEditorTask("t2", "Ship it", TaskStatus::done)};
    };
    QWidget window;
    auto* body = new TaskLinkPickerBody({}, QStringLiteral("task"), {}, options, nullptr, &window);
    window.resize(360, 500);
    window.show();
    auto* empty = body->findChild<QLabel*>(QStringLiteral("taskLinkPickerEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QString::fromUtf8("Type to search\xE2\x80\xA6"));

    body->setQuery(QStringLiteral(" ship "));
    clock.advanceMs(299);
    EXPECT_TRUE(asked.isEmpty());
    clock.advanceMs(1);
    test::drainEvents();
    EXPECT_EQ(asked, QStringList{QStringLiteral("ship/10")});
    ASSERT_EQ(body->shownOptions().size(), 2);
    EXPECT_EQ(body->shownOptions()[0].title, QStringLiteral("Untitled task"));
    EXPECT_EQ(body->shownOptions()[0].status, TaskStatus::inProgress);

    fails = true;
    body->setQuery(QStringLiteral("nothing"));
    clock.advanceMs(300);
    test::drainEvents();
    EXPECT_TRUE(body->failed());
    auto* error = body->findChild<TaskSectionError*>(QStringLiteral("taskLinkPickerFailed"));
    ASSERT_TRUE(error) << "a failed search is not shown as an empty result";
    EXPECT_EQ(error->message(), QStringLiteral("Couldn't load tasks"));
    fails = false;
    Q_EMIT error->retryRequested();
    test::drainEvents();
    EXPECT_FALSE(body->failed());
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(body->shownOptions().size(), 2);

    // Other kinds search nothing: the typed text finds no match.
    auto* goals = new TaskLinkPickerBody({}, QStringLiteral("goal"), {}, options, nullptr, &window);
    goals->setQuery(QStringLiteral("q"));
    clock.advanceMs(300);
    test::drainEvents();
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(goals->findChild<QLabel*>(QStringLiteral("taskLinkPickerEmpty"))->text(), QStringLiteral("No matching goals"));
}

TEST(TaskLinkPickerEditorTest, ARunningActionSaysCreatingAndTakesNoPressUntilItEnds)
{
    Completer<void> finish;
    int runs = 0;
    TaskLinkPickerOptions options;
    TaskLinkAction create;
    create.label = QStringLiteral("New task");
    create.detail = QStringLiteral("Creates it here");
    create.primary = true;
    create.run = [&]() -> QCoro::Task<void> {
        ++runs;
        co_await finish.task();
        throw std::runtime_error("refused");
    };
    options.actions = {create};
    QWidget window;
    auto* body = new TaskLinkPickerBody({}, QStringLiteral("task"), {}, options, nullptr, &window);
    window.resize(360, 500);
    window.show();
    ASSERT_EQ(body->actionButtons().size(), 1);
    TaskLinkActionButton* button = body->actionButtons()[0];
    EXPECT_EQ(button->shownLabel(), QStringLiteral("New task"));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(button->isRunning());
    EXPECT_EQ(button->shownLabel(), QString::fromUtf8("Creating\xE2\x80\xA6"));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    body->runAction(0);
    EXPECT_EQ(runs, 1);
    finish.complete();
    test::drainEvents();
    EXPECT_FALSE(button->isRunning()) << "a failed run leaves the button usable";
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(runs, 2);
}

TEST(TaskLinkPickerEditorTest, AnActionThatClosesFirstClosesThePickerBeforeItRuns)
{
    test::SnackWindow host(900, 640);
    bool openWhenRun = true;
    TaskLinkPickerOptions options;
    TaskLinkAction create;
    create.label = QStringLiteral("New goal");
    create.closesPicker = true;
    create.run = [&]() -> QCoro::Task<void> {
        openWhenRun = !PanelRoute::openRoutes(&host.window).isEmpty()
                      && !PanelRoute::openRoutes(&host.window).first()->isFinished();
        co_return;
    };
    options.actions = {create};
    spawn(TaskLinkPicker::show(&host.window, {}, QStringLiteral("goal"), [](QString) {}, options), "test picker");
    test::drainEvents();
    PanelRoute* route = PanelRoute::openRoutes(&host.window).value(0);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->accessibleName(), QStringLiteral("Dismiss")) << "the popover's barrier";
    auto* body = dynamic_cast<TaskLinkPickerBody*>(route->findChild<QWidget*>(QStringLiteral("taskLinkPicker")));
    ASSERT_TRUE(body);
    body->runAction(0);
    EXPECT_FALSE(openWhenRun);
    test::drainEvents();
    EXPECT_TRUE(PanelRoute::openRoutes(&host.window).isEmpty());
}

} // namespace tolvik

namespace tolvik {

// Pages arriving one after another list as one search's answer would: headings
// where the section changes (also across pages), no repeats, the more row last
// while a cursor remains.
TEST(TaskLinkPickerEditorTest, AppendedPagesKeyTheListAsAWholeAnswerWould)
{
    std::deque<Completer<TaskLinkPage>> requests;
    TaskLinkPickerOptions options;
    options.searchPage = [&requests](QString, std::optional<QString>) {
        requests.emplace_back();
        return requests.back().task();
    };
    auto page = [](QStringList ids, const char* section, const char* next) {
        TaskLinkPage out;
        for (const QString& id : ids) {
            TaskLinkOption option = pickerEditorOption(id);
            option.section = QString::fromLatin1(section);
            out.options << option;
        }
        if (*next)
            out.nextCursor = QString::fromLatin1(next);
        return out;
    };
    QWidget window;
    auto* body = new TaskLinkPickerBody({}, QStringLiteral("room"), {}, options, nullptr, &window);
    window.resize(320, 200);
    window.show();
    Completer<TaskLinkPage> first = requests.front();
    requests.pop_front();
    first.complete(page({QStringLiteral("a"), QStringLiteral("b")}, "Mine", "c2"));
    test::drainEvents();
    body->loadMore();
    ASSERT_FALSE(requests.empty());
    Completer<TaskLinkPage> second = requests.front();
    requests.pop_front();
    TaskLinkPage mixed = page({QStringLiteral("b"), QStringLiteral("c")}, "Mine", "c3");
    mixed.options << page({QStringLiteral("d")}, "Others", "").options;
    second.complete(mixed);
    test::drainEvents();
    QStringList keys;
    for (int i = 0; i < body->list()->count(); ++i)
        keys << body->list()->keyAt(i).section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(keys, (QStringList{"section:Mine", "option:a", "option:b", "option:c", "section:Others", "option:d", "more"}));
    body->loadMore();
    ASSERT_FALSE(requests.empty());
    Completer<TaskLinkPage> last = requests.front();
    requests.pop_front();
    last.complete(page({QStringLiteral("e")}, "Others", ""));
    test::drainEvents();
    EXPECT_EQ(body->list()->count(), 7);
    EXPECT_EQ(body->list()->keyAt(6), QStringLiteral("option:e")) << "no more row without a cursor";
}

} // namespace tolvik

namespace tolvik {

// Arrow keys walk the rows that take a pick (a locked one is passed over), and
// Up from the first row returns to the search field.
TEST(TaskLinkPickerEditorTest, ArrowKeysWalkThePickableRowsAndBackToTheSearch)
{
    TaskLinkPickerOptions options;
    options.lockedIds = {QStringLiteral("b")};
    options.search = [](QString) -> QCoro::Task<QList<TaskLinkOption>> {
        co_return pickerEditorOptions({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    };
    QWidget window;
    auto* body = new TaskLinkPickerBody({}, QStringLiteral("task"), {}, options, nullptr, &window);
    window.resize(360, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::pumpUntil([&] { return !body->searching(); }));
    QCoreApplication::processEvents();
    QWidget* field = body->searchField()->editor();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("taskLinkOption-a"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("taskLinkOption-c"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("taskLinkOption-a"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

} // namespace tolvik

namespace tolvik {

// Where the picker opens: a sheet without a close button below 768, a popover
// beside a control that can be measured, else a centred card.
TEST(TaskLinkPickerEditorTest, OpensAsASheetAPopoverOrACentredCard)
{
    struct Case
    {
        const char* name;
        int width;
        bool anchorShown;
        bool anchored;
        bool closeButton;
    };
    const Case cases[] = {
        {"narrow", 700, true, false, false},
        {"wide beside the control", 1024, true, true, true},
        {"wide without a measurable control", 1024, false, false, true},
    };
    for (const Case& c : cases) {
        test::SnackWindow host(c.width, 700);
        auto* control = new QWidget(&host.window);
        control->setGeometry(40, 40, 120, 28);
        control->setVisible(c.anchorShown);
        TaskLinkPickerOptions options;
        options.anchor = control;
        spawn(TaskLinkPicker::show(&host.window, {}, QStringLiteral("document"), [](QString) {}, options), "test picker");
        test::drainEvents();
        PanelRoute* route = PanelRoute::openRoutes(&host.window).value(0);
        ASSERT_TRUE(route) << c.name;
        auto* panel = route->findChild<QWidget*>(QStringLiteral("taskLinkPickerPanel"));
        ASSERT_TRUE(panel) << c.name;
        EXPECT_EQ(panel->property("anchored").toBool(), c.anchored) << c.name;
        EXPECT_EQ(route->findChild<QWidget*>(QStringLiteral("taskLinkPickerClose")) != nullptr, c.closeButton) << c.name;
        route->dismiss();
        test::drainEvents();
    }
}

} // namespace tolvik
