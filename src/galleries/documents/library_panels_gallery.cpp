#include "galleries/documents/library_panels_gallery.h"

#include "galleries/kit/gallery_page.h"
#include "models/library/library_move_targets.h"
#include "widgets/library/library_move_to_panel.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/search/app_search_field.h"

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

} // namespace tolvik
