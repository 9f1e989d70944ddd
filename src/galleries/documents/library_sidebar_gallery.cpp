#include "galleries/documents/library_sidebar_gallery.h"

#include "galleries/kit/gallery_page.h"
#include "galleries/tasks/task_gallery_store.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "models/library/library_tree_data.h"
#include "providers/library/library_filters_provider.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/state_container.h"
#include "screens/library/documents_secondary_sidebar.h"
#include "services/backend/backend_json_client.h"
#include "services/library/library_tree_service.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/library/library_row_view.h"
#include "widgets/library/library_template_picker.h"
#include "widgets/menus/rail_select.h"
#include "widgets/panels/adaptive_panel.h"

#include <QCoreApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

using library_keys::childLevelKey;
using library_keys::rootLevelKey;

LibraryDocNode seededPage(const char* id, const char* title, const char* kind = nullptr, const char* role = nullptr)
{
    LibraryDocNode node;
    node.id = QString::fromLatin1(id);
    node.title = QString::fromUtf8(title);
    node.status = DocumentStatus::published;
    if (kind) {
        node.kind = QString::fromLatin1(kind);
        node.hasChildren = QLatin1String(kind) == QLatin1String("collection");
    }
    if (role)
        node.role = QString::fromLatin1(role);
    return node;
}

// The still clock comes first, so the service is made over it.
struct SeededLibraryClock
{
    TaskGalleryClock clock;
};

// Answers every level from the seed at once; sends nothing.
class SeededLibrary final : private SeededLibraryClock, public LibraryTreeService
{
public:
    SeededLibrary() : LibraryTreeService(BackendJsonClient::signedOut(), clock)
    {
        LibrarySectionNode pinned;
        pinned.id = QStringLiteral("section:pinned");
        pinned.section = QStringLiteral("pinned");
        pinned.title = QStringLiteral("Pinned");
        LibraryDocNode handbook = seededPage("hb", "Team handbook");
        handbook.isPinned = true;
        LibraryDocNode plan = seededPage("plan", "Launch plan");
        plan.status = DocumentStatus::draft;
        plan.label = QStringLiteral("PRD");
        plan.visibility = DocumentVisibility::private_;
        plan.ownerId = QStringLiteral("someone");
        LibraryDocNode secret = seededPage("board", "Board minutes", "collection");
        secret.locked = true;
        levels[rootLevelKey(LibraryLens::wiki)] = {pinned, seededPage("ops", "Operations", "collection", "function"),
                                                    seededPage("eng", "Engineering", "collection", "function"),
                                                    seededPage("fin", "Finance", "collection", "function"), secret};
        levels[childLevelKey(QStringLiteral("section:pinned"))] = {handbook};
        LibraryDocNode onboarding = seededPage("onb", "Onboarding", "process");
        levels[childLevelKey(QStringLiteral("ops"))] = {seededPage("budgets", "Budgets", "collection"), plan, onboarding,
                                                       seededPage("vendors", "Vendor list")};
        LibraryDocNode more = seededPage("q3", "Quarterly review");
        more.label = QStringLiteral("Report");
        levels[childLevelKey(QStringLiteral("budgets"))] = {more};
        LibraryRoomNode room;
        room.id = QStringLiteral("room:r1");
        room.roomId = QStringLiteral("r1");
        room.title = QStringLiteral("Design review");
        LibraryRoomItemNode clip;
        clip.id = QStringLiteral("i1");
        clip.roomId = QStringLiteral("r1");
        clip.messageId = QStringLiteral("m1");
        clip.kind = QStringLiteral("screen_recording");
        clip.title = QStringLiteral("Checkout walkthrough");
        clip.summary = QStringLiteral("Three steps, one dead end");
        levels[rootLevelKey(LibraryLens::source)] = {room};
        levels[childLevelKey(QStringLiteral("room:r1"))] = {clip};
        levels[rootLevelKey(LibraryLens::mine)] = {plan, seededPage("notes", "My notes")};
        LibraryDocNode old = seededPage("old", "2024 planning");
        old.status = DocumentStatus::archived;
        levels[rootLevelKey(LibraryLens::archive)] = {old, seededPage("retro", "Spring retro")};
        levels[rootLevelKey(LibraryLens::trash)] = {};
    }
    QCoro::Task<LibraryPage> tree(LibraryLens lens, int, std::optional<QString>, TreeQuery query) override
    {
        LibraryPage page;
        page.items = levels.value(query.parentId ? childLevelKey(*query.parentId) : rootLevelKey(lens));
        co_return page;
    }
    QHash<QString, QList<LibraryNodeRef>> levels;
};

struct SidebarGalleryOwner : QObject
{
    SeededLibrary library;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
};

} // namespace

std::unique_ptr<QWidget> createLibrarySidebarGallery(LibraryLens lens, bool selecting, bool filtering, bool narrow)
{
    std::unique_ptr<QWidget> page =
        makeGalleryPage(QStringLiteral("librarySidebarGallery"), narrow ? QSize(420, 720) : QSize(800, 720));
    auto* owner = new SidebarGalleryOwner;
    owner->setParent(page.get());
    SeededLibrary* library = &owner->library;
    owner->scope = std::make_unique<StateContainer>(
        owner->root, std::vector<ProviderOverride>{libraryTreeProvider.overrideWith([library](StateContainer&) {
            LibraryTreeDeps deps;
            deps.userId = QStringLiteral("gallery-user");
            deps.service = library;
            return std::make_unique<LibraryTreeNotifier>(std::move(deps));
        })});
    StateContainer& state = *owner->scope;
    auto& filters = state.read(libraryFiltersProvider);
    filters.setState(filters.state().copyWith({.lens = lens}));
    // Without a workspace the sidebar keeps expansion itself: open the first branches.
    LibraryTreeNotifier& tree = state.read(libraryTreeProvider);
    // At desktop width, as the window's sidebar column shows it.
    auto* column = new QHBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* sidebar = new DocumentsSecondarySidebar(state, page.get());
    sidebar->setFixedWidth(300);
    column->addWidget(sidebar);
    column->addStretch(1);
    // The sidebar adopts the stored lens (none here: wiki) on its first turn; the gallery's wins.
    QCoreApplication::processEvents();
    filters.setState(filters.state().copyWith({.lens = lens}));
    for (const char* id : {"ops", "budgets"})
        tree.requestExpand(QString::fromLatin1(id));
    for (int turn = 0; turn < 6; ++turn)
        QCoreApplication::processEvents();
    if (auto* room = dynamic_cast<LibraryRowView*>(sidebar->list()->rowForKey(QStringLiteral("room:r1")))) {
        Q_EMIT room->toggleRequested();
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }
    if (filtering) {
        filters.setState(filters.state().copyWith({.status = LibraryStatusFilter::draft,
                                                   .labels = QStringList{QStringLiteral("prd")}}));
        Q_EMIT sidebar->filtersToggle()->tapped();
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }
    if (selecting) {
        sidebar->setSelecting(true);
        for (const char* key : {"doc:plan", "doc:vendors"})
            if (auto* row = dynamic_cast<LibraryRowView*>(sidebar->list()->rowForKey(QString::fromLatin1(key))))
                row->activate();
    }
    return page;
}

std::unique_ptr<QWidget> createLibraryTemplatesGallery()
{
    std::unique_ptr<QWidget> page = makeGalleryPage(QStringLiteral("libraryTemplatesGallery"), QSize(440, 420));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(12);
    column->addWidget(AdaptivePanel::titleText(QStringLiteral("Choose a Template")));
    auto* list = new LibraryTemplateList(page.get());
    list->setFixedWidth(360);
    column->addWidget(list);
    column->addStretch(1);
    return page;
}

} // namespace tolvik
