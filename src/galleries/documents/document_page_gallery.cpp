#include "galleries/documents/document_page_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/documents/document.h"
#include "providers/state/state_container.h"
#include "screens/document_editor/document_editor_pane.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

struct DocumentPageGallery::Fixture
{
    StateContainer root;
    std::unique_ptr<StateContainer> scope = std::make_unique<StateContainer>(root, std::vector<ProviderOverride>{});
};

namespace {

Document documentPageGalleryDocument()
{
    Document document;
    document.id = QStringLiteral("5b0f6a9e-1c2d-4e3f-9a8b-7c6d5e4f3a2b");
    document.title = QStringLiteral("Launch plan");
    document.createdBy = QStringLiteral("user-ada");
    document.content = QStringLiteral(
        "The desktop editor reaches every workspace before the launch in the second week of May.\n\n"
        "## Milestones\n\n"
        "- [x] Editor page ships in the app bundle\n"
        "- [x] Drafts survive a restart\n"
        "- [ ] Comments open beside the page\n\n"
        "## Open questions\n\n"
        "1. Who signs off the launch notes?\n"
        "2. Which regions go first?\n\n"
        "> Keep the **read-only** rendering fast: it shows before the editor is ready.\n\n"
        "See the [release checklist](https://example.com/checklist) for the steps.");
    return document;
}

} // namespace

DocumentPageGallery::DocumentPageGallery(QWidget* parent) : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("document-page-gallery"));
    resize(900, 720);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    DocumentEditorPaneInputs inputs;
    inputs.document = documentPageGalleryDocument();
    column->addWidget(new DocumentEditorPane(*_fixture->scope, std::move(inputs), this));
}

DocumentPageGallery::~DocumentPageGallery()
{
    // The page reads the scope as it goes.
    qDeleteAll(findChildren<DocumentEditorPane*>(Qt::FindDirectChildrenOnly));
}

void DocumentPageGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
