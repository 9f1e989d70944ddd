#include "screens/library/collection_overview.h"

#include "core/features/app_feature.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/library/library_filters_provider.h"
#include "providers/library/library_overview_notifier.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/library/collection_overview_blocks.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/pressable.h"

#include <QSet>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace tolvik {
namespace {

using library_keys::rootLevelKey;

class OverviewLibrary final : public LibraryTreeService
{
public:
    OverviewLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), Clock::instance()) {}
    QCoro::Task<LibraryPage> tree(LibraryLens, int, std::optional<QString>, TreeQuery) override
    {
        LibraryPage page;
        page.items = root;
        co_return page;
    }
    QList<LibraryNodeRef> root;
};

// The backend's answers by page; a status throws it as a refusal.
struct OverviewAnswers
{
    QHash<QString, Json> bodies;
    QHash<QString, int> refusals;
    QStringList asked;
};

struct OverviewWindow
{
    explicit OverviewWindow(QSet<AppFeature> open = {})
        : state(root, overrides(open))
    {
        window.resize(900, 800);
        column = new QVBoxLayout(&window);
        window.show();
    }
    std::vector<ProviderOverride> overrides(QSet<AppFeature> open)
    {
        std::vector<ProviderOverride> list{libraryTreeProvider.overrideWith([this](StateContainer&) {
            LibraryTreeDeps deps;
            deps.userId = QStringLiteral("u1");
            deps.service = &library;
            return std::make_unique<LibraryTreeNotifier>(std::move(deps));
        })};
        list.push_back(libraryOverviewProvider.overrideWith([this](StateContainer&, const QString& id) {
            LibraryOverviewDeps deps;
            deps.pageId = id;
            deps.userId = QStringLiteral("u1");
            OverviewAnswers* from = &answers;
            deps.fetch = [from](QString page) -> QCoro::Task<Json> {
                from->asked << page;
                if (from->refusals.contains(page))
                    throw BackendApiException(from->refusals.value(page), QStringLiteral("not_found"), QStringLiteral("gone"));
                co_return from->bodies.value(page, Json::object({{"document_id", page.toStdString()}}));
            };
            return std::make_unique<LibraryOverviewNotifier>(std::move(deps));
        }));
        list.push_back(featurePolicyDecisionProvider.overrideWith([open](StateContainer& c, const AppFeature& feature) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [open, feature](Watch&) {
                return open.contains(feature) ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
            });
        }));
        return list;
    }
    CollectionOverview* place(const Document& document)
    {
        auto* overview = new CollectionOverview(state, document);
        column->addWidget(overview);
        return overview;
    }
    OverviewLibrary library;
    OverviewAnswers answers;
    StateContainer root;
    StateContainer state;
    QWidget window;
    QVBoxLayout* column = nullptr;
};

Document page(const char* id, const char* title, const char* kind = nullptr)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    if (kind)
        document.kind = QString::fromLatin1(kind);
    return document;
}

QStringList titlesOf(const CollectionOverview& overview)
{
    QStringList titles;
    for (const OverviewSection* section : overview.sections())
        titles << section->title();
    return titles;
}

template <typename T>
T* contentOf(const CollectionOverview& overview, const char* title)
{
    OverviewSection* section = overview.section(QString::fromLatin1(title));
    return section ? dynamic_cast<T*>(section->content()) : nullptr;
}

QString labelText(const QWidget* widget)
{
    const auto* label = dynamic_cast<const QLabel*>(widget);
    return label ? label->text() : QString();
}

TEST(CollectionOverview, AnEmptyCollectionShowsEverySectionWithItsEmptyText)
{
    OverviewWindow w;
    CollectionOverview* overview = w.place(page("c1", "Finance", "collection"));
    ASSERT_TRUE(test::pumpUntil([&] { return !overview->sections().isEmpty(); }));
    EXPECT_EQ(titlesOf(*overview), (QStringList{"How we work", "In progress", "Collections and topics", "Decisions",
                                                "Meetings", "Linked work", "Recently changed", "How we got here"}));
    EXPECT_EQ(overview->section(QStringLiteral("How we work"))->hintText(),
              QStringLiteral("Every process anywhere under Finance"));
    EXPECT_EQ(contentOf<OverviewList>(*overview, "How we work")->emptyText(), QStringLiteral("No processes yet"));
    EXPECT_EQ(contentOf<OverviewList>(*overview, "In progress")->emptyText(), QStringLiteral("Nothing in progress"));
    EXPECT_EQ(contentOf<OverviewCollections>(*overview, "Collections and topics")->emptyText(),
              QStringLiteral("No collections yet"));
    EXPECT_EQ(contentOf<OverviewList>(*overview, "Decisions")->emptyText(), QStringLiteral("No decisions recorded yet"));
    EXPECT_EQ(contentOf<OverviewList>(*overview, "Meetings")->emptyText(), QStringLiteral("No meeting notes yet"));
    EXPECT_EQ(labelText(overview->section(QStringLiteral("Recently changed"))->content()),
              QStringLiteral("Nothing has changed yet"));
    EXPECT_EQ(labelText(overview->section(QStringLiteral("How we got here"))->content()),
              QStringLiteral("Nothing finished yet"));
    EXPECT_EQ(overview->findChild<AppButton*>(QStringLiteral("overviewShowArchive")), nullptr);
}

TEST(CollectionOverview, OnlyCollectionsAndPagesWhoseLoadedRowHasChildrenShowOne)
{
    OverviewWindow w;
    LibraryDocNode parent;
    parent.id = QStringLiteral("p1");
    parent.title = QStringLiteral("Plans");
    parent.hasChildren = true;
    LibraryDocNode leaf;
    leaf.id = QStringLiteral("p2");
    w.library.root = {parent, leaf};
    EXPECT_TRUE(hasDocumentOverview(w.state, page("c1", "", "collection")));
    EXPECT_FALSE(hasDocumentOverview(w.state, page("p1", "Plans"))) << "the row is not loaded yet";
    CollectionOverview* plain = w.place(page("p1", "Plans"));
    CollectionOverview* leafView = w.place(page("p2", "Leaf"));
    test::drainEvents();
    EXPECT_TRUE(plain->sections().isEmpty());
    EXPECT_FALSE(plain->showsSpinner());

    test::waitForTask(w.state.read(libraryTreeProvider).loadLevel(rootLevelKey(LibraryLens::wiki)));
    EXPECT_TRUE(hasDocumentOverview(w.state, page("p1", "Plans")));
    EXPECT_FALSE(hasDocumentOverview(w.state, page("p2", "Leaf")));
    ASSERT_TRUE(test::pumpUntil([&] { return !plain->sections().isEmpty(); }));
    EXPECT_TRUE(leafView->sections().isEmpty());
    EXPECT_FALSE(w.answers.asked.contains(QStringLiteral("p2"))) << "a page without an overview reads none";
}

TEST(CollectionOverview, ARefusedPageSaysItIsNoLongerAvailable)
{
    OverviewWindow w;
    w.answers.refusals.insert(QStringLiteral("c1"), 404);
    CollectionOverview* overview = w.place(page("c1", "Gone", "collection"));
    ASSERT_TRUE(test::pumpUntil([&] { return !overview->stripText().isEmpty(); }));
    EXPECT_EQ(overview->stripText(), QString::fromLatin1(CollectionOverview::kUnavailableText));
    EXPECT_TRUE(overview->sections().isEmpty());
    EXPECT_FALSE(overview->showsSpinner());
}

TEST(CollectionOverview, AFailedRefreshKeepsTheSectionsAsTheyWere)
{
    OverviewWindow w;
    w.answers.bodies.insert(QStringLiteral("c1"), Json::parse(R"({"document_id": "c1", "archived_count": 2})"));
    CollectionOverview* overview = w.place(page("c1", "Ops", "collection"));
    ASSERT_TRUE(test::pumpUntil([&] { return !overview->sections().isEmpty(); }));
    test::drainEvents(); // shown in its window
    OverviewSection* before = overview->section(QStringLiteral("How we got here"));
    w.answers.refusals.insert(QStringLiteral("c1"), 500);
    test::waitForTask(w.state.read(libraryOverviewProvider(QStringLiteral("c1"))).reload());
    test::drainEvents();
    EXPECT_EQ(overview->section(QStringLiteral("How we got here")), before) << "nothing was made again";
    EXPECT_EQ(labelText(overview->findChild<QLabel*>(QStringLiteral("overviewArchiveLine"))),
              QStringLiteral("2 finished pages, kept as history"));
    EXPECT_TRUE(overview->stripText().isEmpty());
}

TEST(CollectionOverview, TheFeaturesDecideWhatTheLinkedWorkSectionHolds)
{
    const Json body = Json::parse(R"({"document_id": "c1",
        "linked_goals": [{"id": "g1", "title": "Grow", "kind": "goal", "done": 1, "total": 3},
                         {"id": "k1", "title": "Ship", "kind": "task"}]})");
    {
        OverviewWindow w;
        w.answers.bodies.insert(QStringLiteral("c1"), body);
        auto* overview = new CollectionOverview(w.state, page("c1", "Ops", "collection"), [](CollectionOverviewLinkRequest) {});
        w.column->addWidget(overview);
        ASSERT_TRUE(test::pumpUntil([&] { return overview->section(QStringLiteral("Linked work")) != nullptr; }));
        OverviewSection* section = overview->section(QStringLiteral("Linked work"));
        EXPECT_EQ(section->hintText(), QStringLiteral("Tasks show here because they link to this page"));
        ASSERT_NE(section->actionButton(), nullptr);
        EXPECT_EQ(section->actionButton()->label(), QStringLiteral("Link a task"));
        const auto* list = dynamic_cast<OverviewList*>(section->content());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->rows().size(), 1) << "goals are left out with goals off";
        EXPECT_EQ(list->rows()[0]->titleText(), QStringLiteral("Ship"));
        EXPECT_EQ(list->rows()[0]->badgeText(), QStringLiteral("Task"));
        EXPECT_EQ(list->rows()[0]->metaText(), QString()) << "no tasks, no meta line";
    }
    {
        OverviewWindow w({AppFeature::goals});
        w.answers.bodies.insert(QStringLiteral("c1"), body);
        CollectionOverview* overview = w.place(page("c1", "Ops", "collection"));
        ASSERT_TRUE(test::pumpUntil([&] { return overview->section(QStringLiteral("Linked work")) != nullptr; }));
        OverviewSection* section = overview->section(QStringLiteral("Linked work"));
        EXPECT_EQ(section->hintText(), QStringLiteral("Goals stay in Tasks; they show here because they link to this page"));
        EXPECT_EQ(section->actionButton(), nullptr) << "without a picker there is nothing to offer";
        const auto* list = dynamic_cast<OverviewList*>(section->content());
        ASSERT_EQ(list->rows().size(), 2);
        EXPECT_EQ(list->rows()[0]->metaText(), QStringLiteral("1 of 3 tasks done"));
        EXPECT_EQ(list->rows()[0]->badgeText(), QStringLiteral("Goal"));
    }
    {
        OverviewWindow w({AppFeature::goals, AppFeature::linkedWork});
        CollectionOverview* overview = w.place(page("c1", "Ops", "collection"));
        ASSERT_TRUE(test::pumpUntil([&] { return !overview->sections().isEmpty(); }));
        EXPECT_EQ(overview->section(QStringLiteral("Linked work")), nullptr) << "the linked-work column shows them";
    }
}

TEST(CollectionOverview, ListsLinkToTheSidebarTheArchiveAndOpenFromTheCollectionsPane)
{
    OverviewWindow w;
    w.answers.bodies.insert(QStringLiteral("c1"), Json::parse(R"({"document_id": "c1",
        "processes": {"items": [{"id": "p1", "title": "Onboarding"}, {"id": "p2", "title": "Payroll"}], "more": 5},
        "decisions": {"items": [{"id": "d1", "title": "Pricing"}]},
        "archived_count": 1})"));
    Document primary = page("x1", "Notes");
    Document collection = page("c1", "Finance", "collection");
    Document decision = page("d1", "Pricing", "decision");
    w.state.read(allDocumentsProvider).addDocumentOptimistic(decision);
    OpenDocumentsNotifier& panes = w.state.read(openDocumentsProvider);
    panes.open(primary);
    panes.open(collection, {.from = DocumentPane::primary, .twoPanes = true});
    ASSERT_EQ(panes.state().secondary->document.id, QStringLiteral("c1"));

    CollectionOverview* overview = w.place(collection);
    ASSERT_TRUE(test::pumpUntil([&] { return !overview->sections().isEmpty(); }));

    auto* processes = contentOf<OverviewList>(*overview, "How we work");
    ASSERT_NE(processes->allLink(), nullptr);
    EXPECT_EQ(processes->allLink()->label(), QStringLiteral("All 7 processes"));
    processes->allLink()->activate();
    const std::optional<LibraryExpandRequest> request = w.state.read(libraryTreeProvider).state().expandRequest;
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, QStringLiteral("c1"));
    EXPECT_EQ(contentOf<OverviewList>(*overview, "Decisions")->allLink(), nullptr) << "nothing held back";

    EXPECT_EQ(labelText(overview->findChild<QLabel*>(QStringLiteral("overviewArchiveLine"))),
              QStringLiteral("1 finished page, kept as history"));
    auto& filters = w.state.read(libraryFiltersProvider);
    filters.setState(filters.state().copyWith({.status = LibraryStatusFilter::draft}));
    auto* showArchive = overview->findChild<AppButton*>(QStringLiteral("overviewShowArchive"));
    ASSERT_NE(showArchive, nullptr);
    showArchive->activate();
    EXPECT_EQ(filters.state().lens, LibraryLens::archive);
    EXPECT_EQ(filters.state().status, LibraryStatusFilter::draft) << "the other filters stay";

    // The collection shows in the secondary pane, so the decision opens from there.
    auto* decisions = contentOf<OverviewList>(*overview, "Decisions");
    ASSERT_EQ(decisions->rows().size(), 1);
    decisions->rows()[0]->surface()->activate();
    ASSERT_TRUE(test::pumpUntil([&] {
        return panes.state().secondary && panes.state().secondary->document.id == QStringLiteral("d1");
    }));
    EXPECT_EQ(panes.state().primary->document.id, QStringLiteral("c1"));
}

TEST(CollectionOverview, ASubCollectionRenamedElsewhereShowsItsNewTitleWithoutARead)
{
    OverviewWindow w;
    w.answers.bodies.insert(QStringLiteral("c1"), Json::parse(R"({"document_id": "c1",
        "collections": [{"id": "c2", "title": "People", "pages": 2}],
        "decisions": {"items": [{"id": "d1", "title": "Hiring", "parent": {"id": "c2", "title": "People"}}]},
        "recent": [{"document_id": "c2", "title": "People"}]})"));
    CollectionOverview* overview = w.place(page("c1", "Ops", "collection"));
    ASSERT_TRUE(test::pumpUntil([&] { return !overview->sections().isEmpty(); }));
    const qsizetype reads = w.answers.asked.size();
    w.state.read(libraryOverviewProvider(QStringLiteral("c1"))).retitle(QStringLiteral("c2"), QStringLiteral("Team"));
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto* cards = contentOf<OverviewCollections>(*overview, "Collections and topics");
        return cards && !cards->cards().isEmpty() && cards->cards()[0]->accessibleName() == QStringLiteral("Team");
    }));
    EXPECT_EQ(contentOf<OverviewList>(*overview, "Decisions")->rows()[0]->metaText(), QStringLiteral("in Team"));
    const auto* recent = overview->section(QStringLiteral("Recently changed"))->content();
    const QList<OverviewRow*> rows = recent->findChildren<OverviewRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->titleText(), QStringLiteral("Team"));
    EXPECT_EQ(w.answers.asked.size(), reads);
}

TEST(CollectionOverview, TheHeaderShowsThePagesGroupAndHidesWithoutAnOverview)
{
    OverviewWindow w;
    w.answers.bodies.insert(QStringLiteral("c1"), Json::parse(R"({"document_id": "c1",
        "group": {"id": "g", "name": "Design", "room_id": "r1", "people": 3, "agents": 1}})"));
    int shared = 0;
    auto* header = new CollectionOverviewHeader(w.state, page("c1", "Design", "collection"), [&shared] { ++shared; });
    auto* plain = new CollectionOverviewHeader(w.state, page("p9", "Notes"), [] {});
    w.column->addWidget(header);
    w.column->addWidget(plain);
    ASSERT_TRUE(test::pumpUntil([&] { return !header->view()->groupChipText().isEmpty(); }));
    EXPECT_EQ(header->view()->groupChipText(), QStringLiteral("Design group \u00B7 3 people, 1 agent"));
    EXPECT_FALSE(header->view()->roomChip()->isHidden());
    header->view()->shareButton()->activate();
    EXPECT_EQ(shared, 1);
    EXPECT_TRUE(plain->isHidden());
    EXPECT_FALSE(w.answers.asked.contains(QStringLiteral("p9")));
}

} // namespace
} // namespace tolvik
