#include "screens/library/library_panels.h"

#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/overlay_host.h"
#include "widgets/library/library_move_to_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/search/app_search_field.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using library_keys::childLevelKey;
using library_keys::rootLevelKey;

LibraryDocNode panelFolder(const char* id, const char* title)
{
    LibraryDocNode folder;
    folder.id = QString::fromLatin1(id);
    folder.title = QString::fromLatin1(title);
    folder.kind = QStringLiteral("collection");
    folder.hasChildren = true;
    return folder;
}

class PanelLibrary final : public LibraryTreeService
{
public:
    PanelLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}
    QCoro::Task<LibraryPage> tree(LibraryLens lens, int, std::optional<QString>, TreeQuery query) override
    {
        LibraryPage page;
        page.items = levels.value(query.parentId ? childLevelKey(*query.parentId) : rootLevelKey(lens));
        co_return page;
    }
    QHash<QString, QList<LibraryNodeRef>> levels;
};

QStringList panelRowTitles(const LibraryMoveToPanel& panel)
{
    QStringList titles;
    for (const LibraryDestinationRow* row : panel.rows())
        titles << row->accessibleName();
    return titles;
}

TEST(LibraryMoveToPanelOpener, ListsTheWindowsCollectionsFiltersThemAndClosesWithTheChoice)
{
    PanelLibrary library;
    library.levels[rootLevelKey(LibraryLens::wiki)] = {panelFolder("ops", "Ops"), panelFolder("fin", "Finance")};
    library.levels[childLevelKey(QStringLiteral("ops"))] = {panelFolder("budget", "Budget")};
    StateContainer root;
    StateContainer state(root, {libraryTreeProvider.overrideWith([&library](StateContainer&) {
        LibraryTreeDeps deps;
        deps.userId = QStringLiteral("u1");
        deps.teamId = QStringLiteral("t1");
        deps.service = &library;
        return std::make_unique<LibraryTreeNotifier>(std::move(deps));
    })});
    LibraryTreeNotifier& tree = state.read(libraryTreeProvider);
    test::waitForTask(tree.loadLevel(rootLevelKey(LibraryLens::wiki)));
    test::waitForTask(tree.loadLevel(childLevelKey(QStringLiteral("ops"))));

    QWidget window;
    window.resize(1000, 700);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    std::optional<std::optional<LibraryDestination>> answer;
    spawn([](QCoro::Task<std::optional<LibraryDestination>> shown,
             std::optional<std::optional<LibraryDestination>>* out) -> QCoro::Task<void> {
        *out = co_await std::move(shown);
    }(showMoveToPanel(&window, state, {QStringLiteral("fin")}, false, QStringLiteral("Finance")), &answer),
          "test: the move panel");
    test::drainEvents();
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window);
    ASSERT_EQ(routes.size(), 1);
    auto* panel = routes.last()->findChild<LibraryMoveToPanel*>();
    ASSERT_NE(panel, nullptr);
    // Finance is what moves: not offered.
    EXPECT_EQ(panelRowTitles(*panel), (QStringList{"Top of the Library", "Ops", "Ops \u203A Budget"}));

    QTest::keyClicks(panel->searchField()->editor(), QStringLiteral("budget"));
    test::drainEvents();
    EXPECT_EQ(panelRowTitles(*panel), QStringList{"Ops \u203A Budget"});

    panel->rows().first()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->id, QStringLiteral("budget"));
}

} // namespace
} // namespace tolvik
