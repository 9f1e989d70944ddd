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
#include "widgets/library/library_chip.h"
#include "widgets/library/library_kind_label_panel.h"
#include "widgets/library/library_message_banner.h"
#include "widgets/library/library_move_to_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "providers/library/library_actions.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"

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
    QCoro::Task<Document> setKind(QString documentId, DocumentClassification classification) override
    {
        classified.append(classification);
        QCoro::Task<Document> waiting = kindAnswer.task();
        Document answer = co_await std::move(waiting);
        answer.id = documentId;
        co_return answer;
    }
    QCoro::Task<QStringList> labels(std::optional<QString>) override { co_return QStringList{QStringLiteral("Finance")}; }
    QHash<QString, QList<LibraryNodeRef>> levels;
    QList<DocumentClassification> classified;
    Completer<Document> kindAnswer;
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

TEST(LibraryKindLabelOpener, ShowsTheChangeAtOnceAndTheAnswerReachesTheTreeAfterThePanelCloses)
{
    PanelLibrary library;
    LibraryDocNode page;
    page.id = QStringLiteral("p1");
    page.title = QStringLiteral("Budget");
    library.levels[rootLevelKey(LibraryLens::wiki)] = {page};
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

    QWidget window;
    window.resize(1000, 700);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool closed = false;
    spawn([](QCoro::Task<void> shown, bool* out) -> QCoro::Task<void> {
        co_await std::move(shown);
        *out = true;
    }(showKindLabelPanel(&window, state, page), &closed),
          "test: the kind and label panel");
    test::drainEvents();
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window);
    ASSERT_EQ(routes.size(), 1);
    auto* panel = routes.last()->findChild<LibraryKindLabelPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return panel->inputs().suggestions == QStringList{"Finance"}; }));

    panel->kindChips()[1]->activate(); // Process
    ASSERT_TRUE(test::pumpUntil([&] { return panel->inputs().busy; }));
    EXPECT_EQ(panel->inputs().node.kind, QStringLiteral("process"));
    ASSERT_EQ(library.classified.size(), 1);
    EXPECT_EQ(library.classified.first(), DocumentClassification::kindAndRole(QStringLiteral("process"), std::nullopt));

    routes.last()->dismiss();
    ASSERT_TRUE(test::pumpUntil([&] { return closed; }));
    Document served;
    served.kind = QStringLiteral("process");
    served.label = QStringLiteral("Finance");
    library.kindAnswer.complete(served);
    ASSERT_TRUE(test::pumpUntil([&] { return !tree.state().pending.contains(QStringLiteral("p1")); }));
    const std::optional<LibraryDocNode> after = tree.state().findDocument(QStringLiteral("p1"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->kind, QStringLiteral("process"));
    EXPECT_EQ(after->label, QStringLiteral("Finance"));
}

TEST(LibraryActionsHostBanner, ShowsBothButtonsOverTheWindowEvenAfterTheViewWentAndHidesOnAsk)
{
    StateContainer root;
    QWidget window;
    window.resize(900, 600);
    new OverlayHost(&window);
    auto* view = new QWidget(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LibraryActionsHost host = libraryActionsHost(view, root);
    delete view;

    QStringList ran;
    LibraryBanner banner;
    banner.text = QStringLiteral("Couldn't create this page. Nope. What you typed is kept.");
    banner.actions = {{QStringLiteral("Retry"), [&ran] { ran << "retry"; }},
                      {QStringLiteral("Discard"), [&ran, &host] {
                           ran << "discard";
                           host.hideBanner();
                       }}};
    host.showBanner(banner);
    host.showBanner(banner); // a second one replaces the first
    test::drainEvents();
    QList<LibraryMessageBanner*> shown;
    for (LibraryMessageBanner* candidate : window.findChildren<LibraryMessageBanner*>())
        if (candidate->isVisible())
            shown << candidate;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->text(), banner.text);
    ASSERT_EQ(shown.first()->buttons().size(), 2);
    EXPECT_EQ(shown.first()->y(), 12);
    EXPECT_EQ(shown.first()->width(), 900 - 24);

    shown.first()->buttons()[1]->activate();
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ran, QStringList{"discard"});
    EXPECT_TRUE(window.findChildren<LibraryMessageBanner*>().isEmpty());
}

} // namespace
} // namespace tolvik
