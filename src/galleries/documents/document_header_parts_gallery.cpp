#include "galleries/documents/document_header_parts_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/documents/document.h"
#include "providers/state/state_container.h"
#include "screens/documents/document_actions_menu.h"
#include "utils/json/json.h"
#include "widgets/document_editor/document_kind_pill.h"
#include "widgets/document_editor/document_reading_column.h"
#include "widgets/document_editor/document_viewer_avatars.h"
#include "widgets/document_editor/export_menu.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

struct DocumentHeaderPartsGallery::Fixture
{
    StateContainer root;
};

namespace {

constexpr char32_t kProcessGlyph = 0xE073; // the list glyph the process panel uses

DocumentViewerAvatars::Join documentHeaderGalleryViewers()
{
    return [](const QString&, DocumentViewerAvatars::ViewersSink sink) -> std::function<void()> {
        const char* const names[] = {"Ben Okafor", "Cleo Marsh", "Dara Singh", "Eli Novak", "Fay Chen", "Gus Adler"};
        QList<DocumentViewer> viewers;
        for (int i = 0; i < 6; ++i)
            viewers.append({QStringLiteral("user-%1").arg(i), QString::fromLatin1(names[i])});
        sink(viewers);
        return [] {};
    };
}

} // namespace

DocumentHeaderPartsGallery::DocumentHeaderPartsGallery(QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("document-header-parts-gallery"));
    resize(900, 200);
    auto* parts = new QWidget;
    auto* row = new QHBoxLayout(parts);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DocumentKindPill(kProcessGlyph, QStringLiteral("Process"), parts));
    row->addWidget(new PlanStateBadge(Json{{"plan", {{"state", "not_approved"}}}}, parts));
    row->addStretch(1);
    row->addWidget(new DocumentViewerAvatars(documentHeaderGalleryViewers(), QStringLiteral("doc-1"), true, parts));
    row->addWidget(new ExportMenu(QStringLiteral("Launch plan"), QStringLiteral("# Launch plan"), {}, parts));
    Document document;
    document.id = QStringLiteral("5b0f6a9e-1c2d-4e3f-9a8b-7c6d5e4f3a2b");
    document.title = QStringLiteral("Launch plan");
    row->addWidget(new DocumentActionsMenu(_fixture->root, document, {}, {}, parts));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DocumentReadingColumn(parts, QMargins(0, 40, 0, 0), this), 1);
}

DocumentHeaderPartsGallery::~DocumentHeaderPartsGallery()
{
    // The actions menu reads the fixture's state as it goes.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void DocumentHeaderPartsGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
