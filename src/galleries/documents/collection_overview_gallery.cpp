#include "galleries/documents/collection_overview_gallery.h"

#include "galleries/kit/gallery_page.h"
#include "galleries/tasks/task_gallery_store.h"
#include "models/documents/document.h"
#include "providers/library/library_overview_notifier.h"
#include "providers/state/state_container.h"
#include "screens/library/collection_overview.h"
#include "services/backend/backend_api_exception.h"
#include "utils/json/json.h"
#include "widgets/common/clear_scroll_area.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const char* kSeededOverview = R"({
    "document_id": "ops",
    "processes": {"items": [
        {"id": "p1", "title": "Onboarding a new hire", "label": "Weekly", "parent": {"id": "people", "title": "People"}},
        {"id": "p2", "title": "Closing the month"}], "more": 5},
    "in_progress": {"items": [
        {"id": "w1", "title": "Launch plan", "kind": "decision", "updated_at": "2026-03-10T07:00:00Z",
         "parent": {"id": "eng", "title": "Engineering"}, "ready_to_wrap_up": true,
         "tasks": {"total": 4, "done": 2, "first": {"id": "k1", "title": "Write the copy", "status": "in_progress",
                                                    "assignee_name": "Ada"}}},
        {"id": "w2", "title": "Vendor review", "updated_at": "2026-03-09T09:00:00Z"}]},
    "decisions": {"items": [
        {"id": "d1", "title": "Move billing to monthly", "updated_at": "2026-03-09T08:00:00Z",
         "parent": {"id": "fin", "title": "Finance"}},
        {"id": "d2", "title": "Keep the office", "updated_at": "2026-03-01T08:00:00Z"}], "more": 3},
    "meetings": {"items": [{"id": "m1", "title": "Weekly operations", "updated_at": "2026-03-10T06:00:00Z"}]},
    "collections": [
        {"id": "people", "title": "People", "pages": 12, "processes": 3, "in_progress": 1},
        {"id": "fin", "title": "Finance", "pages": 1},
        {"id": "board", "title": "Board", "locked": true, "owner_name": "Mia"}],
    "linked_goals": [
        {"id": "g1", "title": "Grow revenue 20%", "kind": "goal", "done": 2, "total": 5},
        {"id": "k2", "title": "Ship the new invoice", "kind": "task"}],
    "recent": [
        {"document_id": "w1", "title": "Launch plan", "actor_name": "Ada", "at": "2026-03-10T08:30:00Z"},
        {"document_id": "people", "title": "People", "at": "2026-03-08T08:30:00Z"}],
    "archived_count": 4,
    "group": {"id": "g", "name": "Operations", "room_id": "r1", "people": 3, "agents": 1}
})";

struct OverviewGalleryOwner : QObject
{
    TaskGalleryClock clock;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
};

} // namespace

std::unique_ptr<QWidget> createCollectionOverviewGallery(CollectionOverviewLook look)
{
    const bool narrow = look == CollectionOverviewLook::narrow;
    std::unique_ptr<QWidget> page =
        makeGalleryPage(QStringLiteral("collectionOverviewGallery"), narrow ? QSize(560, 1500) : QSize(900, 1100));
    auto* owner = new OverviewGalleryOwner;
    owner->setParent(page.get());
    owner->scope = std::make_unique<StateContainer>(
        owner->root, std::vector<ProviderOverride>{libraryOverviewProvider.overrideWith(
                         [look](StateContainer&, const QString& id) {
                             LibraryOverviewDeps deps;
                             deps.pageId = id;
                             deps.userId = QStringLiteral("gallery-user");
                             deps.fetch = [look](QString pageId) -> QCoro::Task<Json> {
                                 if (look == CollectionOverviewLook::unavailable)
                                     throw BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("gone"));
                                 if (look == CollectionOverviewLook::empty)
                                     co_return Json::object({{"document_id", pageId.toStdString()}});
                                 co_return Json::parse(kSeededOverview);
                             };
                             return std::make_unique<LibraryOverviewNotifier>(std::move(deps));
                         })});
    StateContainer& state = *owner->scope;
    Document collection;
    collection.id = QStringLiteral("ops");
    collection.kind = QStringLiteral("collection");
    collection.title = look == CollectionOverviewLook::empty ? QStringLiteral("New collection") : QStringLiteral("Operations");

    auto* outer = new QVBoxLayout(page.get());
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = makeClearScrollArea(QStringLiteral("collectionOverviewScroll"));
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(16);
    column->addWidget(new CollectionOverviewHeader(state, collection, [] {}));
    auto* overview = new CollectionOverview(state, collection, [](CollectionOverviewLinkRequest) {});
    overview->setClock(&owner->clock);
    column->addWidget(overview);
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
    return page;
}

} // namespace tolvik
