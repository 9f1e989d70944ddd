#include "screens/library/documents_secondary_sidebar.h"

#include "core/features/app_feature.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/library/library_filters_provider.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "providers/library/library_sidebar_state.h"
#include "support/fakes/fake_editor_web_engine.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/library/library_bulk_bar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/library/library_filters_panel.h"
#include "widgets/menus/rail_select.h"
#include "widgets/library/library_row_view.h"
#include "widgets/library/library_tail_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/web/web_editor_hosting.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

using library_keys::childLevelKey;
using library_keys::rootLevelKey;

LibraryDocNode sidebarPage(const char* id, const char* title, bool collection = false)
{
    LibraryDocNode node;
    node.id = QString::fromLatin1(id);
    node.title = QString::fromLatin1(title);
    node.status = DocumentStatus::published;
    if (collection) {
        node.kind = QStringLiteral("collection");
        node.hasChildren = true;
    }
    return node;
}

class SidebarLibrary final : public LibraryTreeService
{
public:
    SidebarLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}
    QCoro::Task<LibraryPage> tree(LibraryLens lens, int, std::optional<QString>, TreeQuery query) override
    {
        const QString key = query.parentId ? childLevelKey(*query.parentId) : rootLevelKey(lens);
        asked << key;
        if (failing.contains(key))
            throw std::runtime_error("offline");
        LibraryPage page;
        page.items = levels.value(key);
        co_return page;
    }
    QHash<QString, QList<LibraryNodeRef>> levels;
    QStringList asked;
    QStringList failing;
};

std::vector<ProviderOverride> sidebarOverrides(SidebarLibrary& library, QSet<AppFeature> open)
{
    std::vector<ProviderOverride> overrides{libraryTreeProvider.overrideWith([&library](StateContainer&) {
        LibraryTreeDeps deps;
        deps.userId = QStringLiteral("u1");
        deps.service = &library;
        return std::make_unique<LibraryTreeNotifier>(std::move(deps));
    })};
    overrides.push_back(featurePolicyDecisionProvider.overrideWith([open](StateContainer& c, const AppFeature& feature) {
        return ComputedNotifier<FeaturePolicyDecision>::create(c, [open, feature](Watch&) {
            return open.contains(feature) ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
        });
    }));
    return overrides;
}

struct SidebarWindow
{
    explicit SidebarWindow(SidebarLibrary& library, QSet<AppFeature> open = {}) : state(root, sidebarOverrides(library, open))
    {
        window.resize(1000, 700);
        auto* overlays = new OverlayHost(&window);
        snacks = new SnackBarHost(overlays);
        sidebar = new DocumentsSecondarySidebar(state, &window);
        sidebar->setGeometry(0, 0, 300, 700);
        window.show();
    }
    LibraryTreeNotifier& tree() { return state.read(libraryTreeProvider); }
    void setLens(LibraryLens lens)
    {
        auto& filters = state.read(libraryFiltersProvider);
        filters.setState(filters.state().copyWith({.lens = lens}));
    }
    StateContainer root;
    StateContainer state;
    QWidget window;
    SnackBarHost* snacks = nullptr;
    DocumentsSecondarySidebar* sidebar = nullptr;
};

TEST(DocumentsSecondarySidebar, AWikiWithoutPagesOffersTheSetUpAndOtherLensesSayTheyAreEmpty)
{
    SidebarLibrary library;
    LibrarySectionNode drafts;
    drafts.id = QStringLiteral("section:drafts");
    drafts.section = QStringLiteral("drafts");
    drafts.title = QStringLiteral("Drafts");
    library.levels[rootLevelKey(LibraryLens::wiki)] = {drafts};
    SidebarWindow w(library);
    test::waitForTask(w.tree().loadLevel(rootLevelKey(LibraryLens::wiki)));
    ASSERT_TRUE(test::pumpUntil([&] { return !w.sidebar->messageText().isEmpty(); }));
    EXPECT_EQ(w.sidebar->messageText(), QString::fromLatin1(DocumentsSecondarySidebar::kNoFunctionsText));
    EXPECT_FALSE(w.sidebar->setUpButton()->isHidden());
    EXPECT_EQ(w.sidebar->keys(), QStringList{"section:drafts"});

    w.setLens(LibraryLens::trash);
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->messageText() == QStringLiteral("The trash is empty"); }));
    EXPECT_EQ(w.sidebar->lensPills()->selectedIndex(), -1);
    EXPECT_TRUE(w.sidebar->setUpButton()->isHidden());
    w.setLens(LibraryLens::mine);
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->messageText() == QStringLiteral("Nothing here yet"); }));
    EXPECT_EQ(w.sidebar->lensPills()->selectedIndex(), 1);
    // Each level the rows reached was asked for once, however often the sidebar drew.
    EXPECT_EQ(library.asked.count(rootLevelKey(LibraryLens::trash)), 1);
    EXPECT_EQ(library.asked.count(rootLevelKey(LibraryLens::mine)), 1);
}

// A document row about to open warms the editor's engine; a section's row does not.
TEST(DocumentsSecondarySidebar, HoveringOrFocusingADocumentRowWarmsTheEditorOnce)
{
    test::WebEditorAllowed allowed;
    test::TestProcessContext process;
    test::FakeEngine engine;
    WebEditorHosting hosting(process.clock(), &engine);
    process.context().webEditors = &hosting;
    hosting.warmup().forUser(QStringLiteral("u1"));

    SidebarLibrary library;
    LibrarySectionNode drafts;
    drafts.id = QStringLiteral("section:drafts");
    drafts.section = QStringLiteral("drafts");
    drafts.title = QStringLiteral("Drafts");
    library.levels[rootLevelKey(LibraryLens::wiki)] = {drafts, sidebarPage("p1", "Plan"), sidebarPage("p2", "Budget")};
    StateContainer root(WindowOwners{&process.context(), nullptr});
    StateContainer state(root, sidebarOverrides(library, {}));
    QWidget window;
    window.resize(1000, 700);
    auto* sidebar = new DocumentsSecondarySidebar(state, &window);
    sidebar->setGeometry(0, 0, 300, 700);
    window.show();
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar->keys().size() == 3; }));
    const auto rowOf = [&](const char* key) {
        return dynamic_cast<LibraryRowView*>(sidebar->list()->rowForKey(QString::fromLatin1(key)));
    };
    // Each starts from the row's resting state: the pointer another test left over it is let go.
    const auto hover = [](QWidget* row) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        const QPointF inside(4, 4);
        QEnterEvent enter(inside, inside, row->mapToGlobal(inside));
        QCoreApplication::sendEvent(row, &enter);
    };
    const auto select = [](QWidget* row) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(row, &focusOut);
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(row, &focusIn);
    };
    // A window made active may hand a row the focus on its own; counted from here on.
    test::drainEvents();
    hosting.warmup().release();
    const int before = engine.warmPages;
    ASSERT_NE(rowOf("section:drafts"), nullptr);
    hover(rowOf("section:drafts"));
    EXPECT_EQ(engine.warmPages, before) << "a section's row opens no editor";

    ASSERT_NE(rowOf("doc:p1"), nullptr);
    hover(rowOf("doc:p1"));
    EXPECT_EQ(engine.warmPages, before + 1);
    EXPECT_TRUE(hosting.warmup().isRunning());
    // Keyboard selection of another document, with the page already warm: still one.
    select(rowOf("doc:p2"));
    EXPECT_EQ(engine.warmPages, before + 1);

    hosting.warmup().release();
    select(rowOf("doc:p1"));
    EXPECT_EQ(engine.warmPages, before + 2) << "a selected document row warms it too";
}

TEST(DocumentsSecondarySidebar, RowsExpandLoadTheirLevelAndTapsSelectExplainOrToggle)
{
    SidebarLibrary library;
    LibraryDocNode locked = sidebarPage("l", "Board");
    locked.locked = true;
    locked.ownerName = QStringLiteral("Mia");
    library.levels[rootLevelKey(LibraryLens::wiki)] = {sidebarPage("ops", "Ops", true), sidebarPage("p1", "Plan"), locked};
    library.levels[childLevelKey(QStringLiteral("ops"))] = {sidebarPage("p2", "Budget")};
    library.failing = {childLevelKey(QStringLiteral("ops"))};
    SidebarWindow w(library);
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->keys().size() == 3; }));
    EXPECT_EQ(w.sidebar->keys(), (QStringList{"doc:ops", "doc:p1", "doc:l"}));

    // Without a workspace, expansion stays in the view; the child level loads once and fails.
    auto* folder = dynamic_cast<LibraryRowView*>(w.sidebar->list()->rowForKey(QStringLiteral("doc:ops")));
    ASSERT_NE(folder, nullptr);
    Q_EMIT folder->toggleRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->keys().contains(QStringLiteral("tail:p:ops")); }));
    auto* tail = dynamic_cast<LibraryTailView*>(w.sidebar->list()->rowForKey(QStringLiteral("tail:p:ops")));
    ASSERT_NE(tail, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return tail->tail().tail == LibraryTail::retry; }));
    EXPECT_EQ(tail->text(), QStringLiteral("Couldn't load. Try again"));
    library.failing.clear();
    tail->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->keys().contains(QStringLiteral("doc:p2")); }));
    EXPECT_EQ(library.asked.count(childLevelKey(QStringLiteral("ops"))), 2);

    auto* lockedRow = dynamic_cast<LibraryRowView*>(w.sidebar->list()->rowForKey(QStringLiteral("doc:l")));
    ASSERT_NE(lockedRow, nullptr);
    EXPECT_FALSE(lockedRow->inputs().hasMenu);
    lockedRow->activate();
    EXPECT_EQ(w.snacks->currentText(), QStringLiteral("Owned by Mia, ask them for access."));

    w.sidebar->setSelecting(true);
    test::drainEvents();
    auto* plan = dynamic_cast<LibraryRowView*>(w.sidebar->list()->rowForKey(QStringLiteral("doc:p1")));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->inputs().checked, false);
    EXPECT_FALSE(plan->isDragSource());
    plan->activate();
    test::drainEvents();
    EXPECT_EQ(w.sidebar->selectedIds(), QStringList{"p1"});
    EXPECT_EQ(w.sidebar->bulkBar()->selected(), QStringList{"p1"});
    EXPECT_EQ(plan->inputs().checked, true);
    w.sidebar->bulkBar()->clearButton()->activate();
    test::drainEvents();
    EXPECT_FALSE(w.sidebar->isSelecting());
    EXPECT_TRUE(w.sidebar->bulkBar()->selected().isEmpty());
}

TEST(DocumentsSecondarySidebar, ExpandRequestsAreHonouredOncePerSequenceAlsoBeforeTheSidebarExisted)
{
    SidebarLibrary library;
    library.levels[rootLevelKey(LibraryLens::wiki)] = {sidebarPage("ops", "Ops", true)};
    library.levels[childLevelKey(QStringLiteral("ops"))] = {sidebarPage("p2", "Budget")};
    StateContainer root;
    StateContainer state(root, {libraryTreeProvider.overrideWith([&library](StateContainer&) {
        LibraryTreeDeps deps;
        deps.userId = QStringLiteral("u1");
        deps.service = &library;
        return std::make_unique<LibraryTreeNotifier>(std::move(deps));
    })});
    state.read(libraryTreeProvider).requestExpand(QStringLiteral("ops"));
    DocumentsSecondarySidebar sidebar(state);
    sidebar.resize(300, 600);
    sidebar.show();
    ASSERT_TRUE(test::pumpUntil([&] { return sidebar.keys().contains(QStringLiteral("doc:p2")); }));
    EXPECT_TRUE(sidebar.expandedIds().contains(QStringLiteral("doc:ops")));
    const int asked = static_cast<int>(library.asked.count(childLevelKey(QStringLiteral("ops"))));
    test::drainEvents();
    EXPECT_EQ(library.asked.count(childLevelKey(QStringLiteral("ops"))), asked) << "the same request is not handled again";
}

TEST(DocumentsSecondarySidebar, ThePlusButtonNamesTheOpenCollection)
{
    SidebarLibrary library;
    SidebarWindow w(library);
    EXPECT_EQ(w.sidebar->newPageLabel(), QStringLiteral("New page"));
    Document collection;
    collection.id = QStringLiteral("c1");
    collection.kind = QStringLiteral("collection");
    w.state.read(openDocumentsProvider).open(collection);
    test::drainEvents();
    EXPECT_EQ(w.sidebar->newPageLabel(), QStringLiteral("New page in Untitled"));
    collection.title = QStringLiteral("Finance");
    w.state.read(openDocumentsProvider).open(collection);
    test::drainEvents();
    EXPECT_EQ(w.sidebar->newPageLabel(), QStringLiteral("New page in Finance"));
    EXPECT_EQ(w.sidebar->newPageButton()->toolTip(), QStringLiteral("New page in Finance"));
}

TEST(DocumentsSecondarySidebar, TheFiltersToggleOpensTheInlinePanelWhosePicksNarrowTheFilters)
{
    SidebarLibrary library;
    SidebarWindow w(library);
    test::drainEvents();
    EXPECT_EQ(w.sidebar->filtersPanel(), nullptr);
    Q_EMIT w.sidebar->filtersToggle()->tapped();
    test::drainEvents();
    ASSERT_NE(w.sidebar->filtersPanel(), nullptr);
    EXPECT_EQ(w.sidebar->filtersPanel()->headerText(), QStringLiteral("FILTERS"));
    auto& filters = w.state.read(libraryFiltersProvider);
    filters.setState(filters.state().copyWith({.status = LibraryStatusFilter::draft}));
    test::drainEvents();
    EXPECT_EQ(w.sidebar->filtersPanel()->headerText(), QStringLiteral("FILTERS \u00B7 1"));
    w.sidebar->filtersPanel()->resetButton()->activate();
    test::drainEvents();
    EXPECT_EQ(filters.state().status, LibraryStatusFilter::any);
    Q_EMIT w.sidebar->filtersToggle()->tapped();
    test::drainEvents();
    EXPECT_EQ(w.sidebar->filtersPanel(), nullptr);
}

TEST(DocumentsSecondarySidebar, ASearchSpinsUntilItsFirstAnswerThenSaysWhatItFound)
{
    SidebarLibrary library;
    library.levels[rootLevelKey(LibraryLens::wiki)] = {sidebarPage("ops", "Ops", true)};
    SidebarWindow w(library);
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->keys() == QStringList{"doc:ops"}; }));
    w.sidebar->search()->setText(QStringLiteral("budget"));
    test::drainEvents();
    EXPECT_TRUE(w.sidebar->showsSearchSpinner());
    EXPECT_EQ(w.sidebar->messageText(), QString());
    EXPECT_TRUE(w.sidebar->keys().isEmpty()) << "the tree gives way to the results";
    // Signed out, the search answers nothing.
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->messageText() == QStringLiteral("No documents found"); }));
    EXPECT_FALSE(w.sidebar->showsSearchSpinner());
    w.sidebar->search()->setText(QString());
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->keys() == QStringList{"doc:ops"}; }));
    EXPECT_EQ(w.sidebar->messageText(), QString());
}

QStringList entryLabels(DocumentsSecondarySidebar& sidebar)
{
    QStringList labels;
    for (const DocumentsSecondarySidebar::MoreEntry& entry : sidebar.moreEntries())
        labels << entry.label + (entry.alpha ? QStringLiteral(" (alpha)") : QString());
    return labels;
}

TEST(DocumentsSecondarySidebar, TheHeaderAndFooterFollowTheWindowWidthAndTheFeatures)
{
    SidebarLibrary library;
    {
        SidebarWindow w(library);
        test::drainEvents();
        EXPECT_EQ(entryLabels(*w.sidebar), (QStringList{"New from template", "New collection", "New function",
                                                        "New prototype", "Import document", "Select multiple"}));
        EXPECT_TRUE(w.sidebar->photosButton()->isHidden());
    }
    library.levels[rootLevelKey(LibraryLens::wiki)] = {sidebarPage("ops", "Ops", true)};
    SidebarWindow w(library, {AppFeature::processes, AppFeature::libraryPhotos});
    ASSERT_TRUE(test::pumpUntil([&] { return w.sidebar->keys() == QStringList{"doc:ops"}; }));
    // Processes add an alpha entry after the prototype; the selection entry names the way out.
    EXPECT_EQ(entryLabels(*w.sidebar), (QStringList{"New from template", "New collection", "New function", "New prototype",
                                                    "New process (alpha)", "Import document", "Select multiple"}));
    for (const DocumentsSecondarySidebar::MoreEntry& entry : w.sidebar->moreEntries())
        if (entry.label == QStringLiteral("Select multiple"))
            entry.run();
    test::drainEvents();
    EXPECT_TRUE(w.sidebar->isSelecting());
    EXPECT_EQ(entryLabels(*w.sidebar).last(), QStringLiteral("Done selecting"));

    // Photos opens the photos view and stays selected while it shows.
    ASSERT_FALSE(w.sidebar->photosButton()->isHidden());
    EXPECT_FALSE(w.sidebar->photosButton()->config().selected);
    w.sidebar->photosButton()->activate();
    test::drainEvents();
    EXPECT_EQ(w.state.read(libraryMainViewProvider).state(), LibraryMainView::photos);
    EXPECT_TRUE(w.sidebar->photosButton()->config().selected);

    // Desktop width: the plus button, the more menu and the footer fixed under the list.
    EXPECT_FALSE(w.sidebar->newPageButton()->isHidden());
    EXPECT_FALSE(w.sidebar->moreMenu()->isHidden());
    EXPECT_TRUE(w.sidebar->newMenu()->isHidden());
    EXPECT_FALSE(w.sidebar->footerInList());
    EXPECT_FALSE(w.sidebar->fixedFooter()->isHidden());

    // Narrow: the New menu alone, and the footer scrolls as the list's last row.
    w.window.resize(600, 700);
    ASSERT_TRUE(test::pumpUntil([&] { return !w.sidebar->newMenu()->isHidden(); }));
    EXPECT_TRUE(w.sidebar->newPageButton()->isHidden());
    EXPECT_TRUE(w.sidebar->moreMenu()->isHidden());
    EXPECT_EQ(w.sidebar->newMenu()->objectName(), QStringLiteral("library-new-menu"));
    EXPECT_TRUE(w.sidebar->footerInList());
    EXPECT_TRUE(w.sidebar->fixedFooter()->isHidden());
    EXPECT_EQ(w.sidebar->keys(), (QStringList{"doc:ops", "foot:library"}));
}

} // namespace
} // namespace tolvik
