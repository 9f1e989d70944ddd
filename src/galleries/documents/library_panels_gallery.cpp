#include "galleries/documents/library_panels_gallery.h"

#include "galleries/kit/gallery_page.h"
#include "models/library/library_move_targets.h"
#include "models/library/library_doc_node.h"
#include "models/library/library_nodes.h"
#include "widgets/library/library_kind_label_panel.h"
#include "widgets/library/library_message_banner.h"
#include "widgets/library/library_move_to_panel.h"
#include "widgets/library/library_row_view.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/controls/app_search_field.h"

#include <QVBoxLayout>

namespace tolvik {

std::unique_ptr<QWidget> createLibraryMoveToGallery(LibraryMoveToLook look)
{
    std::unique_ptr<QWidget> page = makeGalleryPage(QStringLiteral("libraryMoveToGallery"), QSize(440, 420));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(12);
    const bool alsoAdd = look == LibraryMoveToLook::filtered;
    column->addWidget(AdaptivePanel::titleText(LibraryMoveToPanel::titleFor(QStringLiteral("Launch plan"), alsoAdd)));
    auto* panel = new LibraryMoveToPanel(page.get());
    panel->setFixedWidth(360);
    LibraryMoveTargets targets;
    switch (look) {
    case LibraryMoveToLook::list:
        targets.offerTop = true;
        targets.collections = {{QStringLiteral("c1"), QStringLiteral("Finance"), {}},
                               {QStringLiteral("c2"), QStringLiteral("Operations"), {}},
                               {QStringLiteral("c3"), QStringLiteral("Budgets"), {QStringLiteral("Operations")}},
                               {QStringLiteral("c4"), QStringLiteral("Quarterly reports"),
                                {QStringLiteral("Operations"), QStringLiteral("Budgets")}},
                               {QStringLiteral("c5"), QStringLiteral("Untitled"), {QStringLiteral("Research")}}};
        break;
    case LibraryMoveToLook::filtered:
        panel->searchField()->setValue(QStringLiteral("budg"));
        targets.collections = {{QStringLiteral("c3"), QStringLiteral("Budgets"), {QStringLiteral("Operations")}},
                               {QStringLiteral("c4"), QStringLiteral("Quarterly reports"),
                                {QStringLiteral("Operations"), QStringLiteral("Budgets")}}};
        break;
    case LibraryMoveToLook::empty:
        targets.offerTop = true;
        break;
    }
    panel->setTargets(targets);
    column->addWidget(panel);
    column->addStretch(1);
    return page;
}

namespace {

LibraryDocNode galleryPage(const char* id, const char* title)
{
    LibraryDocNode node;
    node.id = QString::fromLatin1(id);
    node.title = QString::fromUtf8(title);
    node.status = DocumentStatus::published;
    return node;
}

LibraryDocNode galleryFolder(const char* id, const char* title)
{
    LibraryDocNode node = galleryPage(id, title);
    node.kind = QStringLiteral("collection");
    node.hasChildren = true;
    return node;
}

} // namespace

std::unique_ptr<QWidget> createLibraryRowsGallery()
{
    std::unique_ptr<QWidget> page = makeGalleryPage(QStringLiteral("libraryRowsGallery"), QSize(860, 640));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    QList<LibraryRowInputs> rows;
    const auto add = [&rows](LibraryNodeRef node, int depth, bool expanded = false) -> LibraryRowInputs& {
        LibraryRowInputs inputs;
        inputs.row.node = std::move(node);
        inputs.row.depth = depth;
        inputs.row.expanded = expanded;
        inputs.hasMenu = inputs.row.node.isDocument();
        inputs.showAccess = true;
        inputs.showProcessPill = true;
        inputs.acceptsDrop = inputs.row.node.isDocument();
        rows.append(inputs);
        return rows.last();
    };
    LibrarySectionNode pinned;
    pinned.id = QStringLiteral("section:pinned");
    pinned.section = QStringLiteral("pinned");
    pinned.title = QStringLiteral("Pinned");
    add(pinned, 0, true).hasMenu = false;
    LibraryDocNode handbook = galleryPage("h", "Team handbook");
    handbook.isPinned = true;
    handbook.label = QStringLiteral("Policy");
    add(handbook, 1).selected = true;
    add(galleryFolder("ops", "Operations"), 0, true);
    LibraryDocNode plan = galleryPage("plan", "Launch plan for the autumn release with a long title");
    plan.status = DocumentStatus::draft;
    plan.label = QStringLiteral("PRD");
    plan.accessLevel = DocumentAccessLevel::people;
    add(plan, 1);
    LibraryDocNode onboarding = galleryPage("onb", "Onboarding");
    onboarding.kind = QStringLiteral("process");
    add(onboarding, 1);
    add(galleryPage("busy", "Quarterly numbers"), 1).busy = true;
    LibraryDocNode secret = galleryFolder("sec", "Board minutes");
    secret.locked = true;
    add(secret, 1).hasMenu = false;
    add(galleryFolder("fin", "Finance"), 0);
    LibraryRowInputs& boxed = add(galleryPage("sel", "Selected in bulk"), 0);
    boxed.checked = true;
    LibraryRowInputs& unboxed = add(galleryPage("unsel", "Not selected"), 0);
    unboxed.checked = false;
    LibraryRoomNode room;
    room.id = QStringLiteral("room:r1");
    room.roomId = QStringLiteral("r1");
    room.title = QStringLiteral("Design review");
    add(room, 0, true).hasMenu = false;
    LibraryRoomItemNode shot;
    shot.id = QStringLiteral("i1");
    shot.kind = QStringLiteral("screen_recording");
    shot.title = QStringLiteral("Checkout walkthrough");
    shot.analysisStatus = QStringLiteral("running");
    LibraryRowInputs& shotRow = add(shot, 1);
    shotRow.hasMenu = false;
    shotRow.canSave = true;
    LibraryRoomItemNode link;
    link.id = QStringLiteral("i2");
    link.kind = QStringLiteral("link");
    link.title = QStringLiteral("Competitor pricing");
    link.savedDocumentId = QStringLiteral("d9");
    add(link, 1).hasMenu = false;
    for (const LibraryRowInputs& inputs : rows) {
        auto* row = new LibraryRowView(page.get());
        row->setFixedWidth(300);
        row->setInputs(inputs);
        column->addWidget(row);
    }
    column->addStretch(1);
    return page;
}

std::unique_ptr<QWidget> createLibraryKindLabelGallery(LibraryKindLabelLook look)
{
    std::unique_ptr<QWidget> page = makeGalleryPage(QStringLiteral("libraryKindLabelGallery"), QSize(440, 520));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(40, 32, 40, 32);
    auto* panel = new LibraryKindLabelPanel(page.get());
    panel->setFixedWidth(360);
    LibraryKindLabelInputs inputs;
    inputs.node = galleryPage("p", "Pricing experiment");
    inputs.node.lifecycle = Lifecycle::working;
    inputs.node.label = QStringLiteral("Spec");
    inputs.suggestions = {QStringLiteral("PRD"), QStringLiteral("Spec"), QStringLiteral("Pitch deck"),
                          QStringLiteral("Interview kit"), QStringLiteral("Runbook")};
    switch (look) {
    case LibraryKindLabelLook::page:
        break;
    case LibraryKindLabelLook::busyWithError:
        inputs.node.kind = QStringLiteral("process");
        inputs.busy = true;
        inputs.error = QStringLiteral("Couldn't reach the server. Try again.");
        break;
    case LibraryKindLabelLook::madeElsewhere:
        inputs.node.kind = QStringLiteral("transcript");
        inputs.node.lifecycle = Lifecycle::source;
        inputs.node.label.reset();
        break;
    }
    panel->setInputs(inputs);
    column->addWidget(panel);
    column->addStretch(1);
    return page;
}

std::unique_ptr<QWidget> createLibraryCreateBannerGallery()
{
    std::unique_ptr<QWidget> page = makeGalleryPage(QStringLiteral("libraryCreateBannerGallery"), QSize(820, 200));
    auto* banner = new LibraryMessageBanner(
        QStringLiteral("Couldn't create this page. You can't add pages to this workspace. What you typed is kept."),
        {QStringLiteral("Retry"), QStringLiteral("Discard")});
    banner->showOver(page.get());
    return page;
}

} // namespace tolvik
