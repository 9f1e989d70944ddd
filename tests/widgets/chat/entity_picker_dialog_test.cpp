#include "widgets/chat/actions/entity_picker_dialog.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/sheet_grab_handle.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_interaction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <stdexcept>

namespace tolvik::test {
namespace {

Entity pickerEntity(const char* id, EntityType type, const char* title, std::optional<QString> searchable = std::nullopt)
{
    Entity e;
    e.id = QString::fromUtf8(id);
    e.type = type;
    e.title = QString::fromUtf8(title);
    e.searchableText = std::move(searchable);
    return e;
}

QStringList pickerIds(const QList<Entity>& entities)
{
    QStringList ids;
    for (const Entity& e : entities)
        ids.append(e.id);
    return ids;
}

const QList<Entity>& pickerItems()
{
    static const QList<Entity> items{
        pickerEntity("t1", EntityType::task, "Ship the Release"),
        pickerEntity("s1", EntityType::subtask, "Write tests", QStringLiteral("covers the release notes")),
        pickerEntity("d1", EntityType::document, "Roadmap"),
        pickerEntity("p1", EntityType::paragraph, "Intro"),
    };
    return items;
}

TEST(EntityPickerFilter, KindsChipsAndSearchNarrowTheItems)
{
    struct Case
    {
        QList<EntityType> kinds;
        std::optional<EntityType> chip;
        const char* search;
        QStringList ids;
    };
    const QList<Case> cases{
        {{}, std::nullopt, "", {"t1", "s1", "d1", "p1"}},
        {{}, EntityType::task, "", {"t1"}}, // "Tasks" keeps no subtasks
        {{}, EntityType::document, "", {"d1"}},
        {{EntityType::task, EntityType::subtask}, std::nullopt, "", {"t1", "s1"}},
        {{}, std::nullopt, "  RELEASE ", {"t1", "s1"}}, // trimmed, any case, searchable text too
        {{EntityType::document}, std::nullopt, "release", {}},
        {{}, std::nullopt, "zzz", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickerIds(entityPickerShownItems(pickerItems(), c.kinds, c.chip, QString::fromUtf8(c.search))), c.ids)
            << c.search;
}

TEST(EntityPickerDialogTest, InitialItemsShowAtOnceWithoutALoad)
{
    int loads = 0;
    auto loader = [&loads](QString, QList<EntityType>) -> QCoro::Task<QList<Entity>> {
        ++loads;
        co_return QList<Entity>();
    };
    EntityPickerDialog tasks(QStringLiteral("r"), {EntityType::task}, pickerItems(), loader);
    EXPECT_EQ(tasks.bodyShowing(), QStringLiteral("list"));
    EXPECT_EQ(pickerIds(tasks.shownItems()), QStringList{"t1"});
    EXPECT_EQ(tasks.title(), QStringLiteral("Share task"));
    EXPECT_EQ(tasks.searchHint(), QStringLiteral("Search tasks"));
    EXPECT_EQ(tasks.kindChips(), nullptr);

    // None of the asked kind: the empty state, still no request.
    EntityPickerDialog docs(QStringLiteral("r"), {EntityType::document}, {pickerItems().first()}, loader);
    EXPECT_EQ(docs.bodyShowing(), QStringLiteral("empty"));
    EXPECT_EQ(docs.emptyTitle(), QStringLiteral("No documents yet"));
    EXPECT_EQ(docs.emptyHelp(), QStringLiteral("Create a document to share it here."));
    EXPECT_EQ(loads, 0);

    EntityPickerDialog all(QStringLiteral("r"), {}, pickerItems(), loader);
    EXPECT_EQ(all.title(), QStringLiteral("Share"));
    EXPECT_EQ(all.searchHint(), QStringLiteral("Search tasks and documents"));
    ASSERT_NE(all.kindChips(), nullptr);
    all.chooseKind(EntityType::task);
    EXPECT_EQ(pickerIds(all.shownItems()), QStringList{"t1"});
    all.chooseKind(std::nullopt);
    EXPECT_EQ(all.shownItems().size(), 4);
    all.searchField()->setText(QStringLiteral(" roadMAP"));
    EXPECT_EQ(pickerIds(all.shownItems()), QStringList{"d1"});
}

// A failed load is shown as a failure with "Retry", never as "No tasks yet";
// a later failure keeps the list already shown.
TEST(EntityPickerDialogTest, FailedLoadShowsRetryAndKeepsTheLastGoodList)
{
    Completer<QList<Entity>> pending;
    int loads = 0;
    bool fail = false;
    auto loader = [&](QString roomId, QList<EntityType> kinds) -> QCoro::Task<QList<Entity>> {
        ++loads;
        EXPECT_EQ(roomId, QStringLiteral("room-1"));
        EXPECT_EQ(kinds, QList<EntityType>{EntityType::task});
        if (fail)
            throw std::runtime_error("offline");
        if (loads == 1)
            co_return co_await pending.task();
        co_return pickerItems();
    };
    EntityPickerDialog picker(QStringLiteral("room-1"), {EntityType::task}, {}, loader);
    EXPECT_EQ(picker.bodyShowing(), QStringLiteral("loading"));
    EXPECT_TRUE(picker.isLoading());

    pending.fail(std::runtime_error("offline"));
    ASSERT_TRUE(test::tryUntil([&] { return bool(!picker.isLoading()); }, 5000));
    EXPECT_EQ(picker.bodyShowing(), QStringLiteral("error"));
    EXPECT_TRUE(picker.loadError());
    EXPECT_EQ(picker.findChild<QWidget*>(QStringLiteral("entityPickerEmpty")), nullptr);
    auto* retry = picker.findChild<AppInteraction*>(QStringLiteral("entityPickerRetry"));
    ASSERT_NE(retry, nullptr);

    retry->activate();
    ASSERT_TRUE(test::tryUntil([&] { return bool((picker.bodyShowing()) == (QStringLiteral("list"))); }, 5000));
    EXPECT_FALSE(picker.loadError());
    EXPECT_EQ(pickerIds(picker.shownItems()), QStringList{"t1"});

    fail = true;
    picker.reload();
    ASSERT_TRUE(test::tryUntil([&] { return bool(picker.loadError().has_value()); }, 5000));
    EXPECT_EQ(pickerIds(picker.shownItems()), QStringList{"t1"}) << "the last good list stays";
    EXPECT_NE(picker.findChild<QWidget*>(QStringLiteral("entityPickerRetry")), nullptr);

    // Handed no way to load, the picker asks nobody and says it could not load.
    EntityPickerDialog unloaded(QStringLiteral("room-1"), {EntityType::task}, {}, {});
    ASSERT_TRUE(test::tryUntil([&] { return bool(!unloaded.isLoading()); }, 5000));
    EXPECT_EQ(unloaded.bodyShowing(), QStringLiteral("error"));
    EXPECT_TRUE(unloaded.loadError());
}

TEST(EntityPickerDialogTest, ShowReturnsTheTappedItemOrNothingWhenDismissed)
{
    SnackWindow window;
    QCoro::Task<std::optional<Entity>> dismissed =
        EntityPickerDialog::show(&window.window, QStringLiteral("r"), {EntityType::task}, pickerItems());
    QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
    ASSERT_EQ(routes.size(), 1);
    routes.first()->requestDismiss();
    EXPECT_FALSE(waitForTask(std::move(dismissed)));

    QCoro::Task<std::optional<Entity>> tapped =
        EntityPickerDialog::show(&window.window, QStringLiteral("r"), {}, pickerItems());
    EntityPickerDialog* picker = nullptr;
    for (EntityPickerDialog* open : window.window.findChildren<EntityPickerDialog*>())
        if (open->title() == QStringLiteral("Share"))
            picker = open;
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->tapItem(QStringLiteral("d1")));
    const std::optional<Entity> chosen = waitForTask(std::move(tapped));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, QStringLiteral("d1"));
}

TEST(EntityPickerDialogTest, ADialogOnDesktopWidthsATallHandledSheetOnNarrowOnes)
{
    struct Case
    {
        int width;
        bool sheet;
    };
    for (const Case c : {Case{1440, false}, Case{768, false}, Case{600, true}}) {
        SnackWindow window(c.width, 900);
        QCoro::Task<std::optional<Entity>> shown =
            EntityPickerDialog::show(&window.window, QStringLiteral("r"), {EntityType::task}, pickerItems());
        QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        ASSERT_EQ(routes.size(), 1);
        QApplication::processEvents();
        auto* panel = qobject_cast<AdaptivePanel*>(routes.first()->content());
        ASSERT_NE(panel, nullptr);
        auto* picker = panel->findChild<EntityPickerDialog*>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(panel->isSheetForm(), c.sheet) << c.width;
        EXPECT_EQ(panel->handle()->isVisible(), c.sheet) << c.width;
        EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("entityPickerHandle")), nullptr) << "one handle, the panel's";
        auto* title = picker->findChild<QWidget*>(QStringLiteral("entityPickerTitle"));
        ASSERT_NE(title, nullptr);
        const int titleInset = title->mapTo(panel, QPoint()).x();
        if (c.sheet) {
            EXPECT_EQ(panel->width(), c.width);
            EXPECT_GE(panel->height(), int(900 * 0.7) - 1);
            EXPECT_EQ(titleInset, 20);
        } else {
            EXPECT_LT(panel->width(), 600) << c.width;
            EXPECT_GT(panel->geometry().top(), 0) << c.width;
            EXPECT_GE(panel->height(), 500) << "the list has room without the window's full height";
            EXPECT_EQ(titleInset, 28) << c.width;
        }
        routes.first()->requestDismiss();
        EXPECT_FALSE(waitForTask(std::move(shown)));
    }
}

} // namespace
} // namespace tolvik::test
