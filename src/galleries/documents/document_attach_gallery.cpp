#include "galleries/documents/document_attach_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "screens/document_insert/add_to_document_sheet.h"
#include "screens/tasks/editor/sections/task_documents_section.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

struct DocumentAttachGallery::Fixture
{
    StateContainer root;
    std::unique_ptr<StateContainer> scope = std::make_unique<StateContainer>(
        root, std::vector<ProviderOverride>{signedInUserIdProvider.overrideWithValue(std::optional<QString>())});
};

namespace {

Document attachGalleryDoc(const char* id, const char* title, DocumentType type = DocumentType::markdown)
{
    Document document;
    document.id = QString::fromLatin1(id);
    document.title = QString::fromLatin1(title);
    document.type = type;
    return document;
}

TaskDocumentsSection* attachGallerySection(QStringList ids, bool editable)
{
    TaskData data;
    data.id = QStringLiteral("gallery-task");
    data.title = QStringLiteral("Ship the desktop editor");
    data.attachedDocumentIds = std::move(ids);
    TaskDocumentsSection::Inputs inputs;
    inputs.task = Task(std::move(data));
    inputs.editable = editable;
    inputs.calls.byIds = [](QStringList) -> QCoro::Task<QList<Document>> {
        co_return QList<Document>{attachGalleryDoc("doc-plan", "Launch plan"),
                                  attachGalleryDoc("doc-notes", "Release notes")};
    };
    return new TaskDocumentsSection(std::move(inputs));
}

} // namespace

DocumentAttachGallery::DocumentAttachGallery(DocumentAttachLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("document-attach-gallery"));
    resize(560, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    if (look == DocumentAttachLook::taskSection) {
        column->addWidget(attachGallerySection(
            {QStringLiteral("doc-plan"), QStringLiteral("doc-gone"), QStringLiteral("doc-notes")}, true));
        column->addWidget(attachGallerySection({}, false));
        column->addStretch();
        return;
    }
    StateContainer& state = *_fixture->scope;
    state.read(allDocumentsProvider)
        .upsertDocuments({attachGalleryDoc("doc-plan", "Launch plan"), attachGalleryDoc("doc-notes", "Release notes"),
                          attachGalleryDoc("doc-pdf", "Q3 report.pdf", DocumentType::imported),
                          attachGalleryDoc("doc-blank", ""),
                          attachGalleryDoc("doc-long", "Research notes on onboarding interviews with the first "
                                                       "twelve design partners")});
    state.read(openDocumentsProvider).open(attachGalleryDoc("doc-notes", "Release notes"));
    column->addWidget(new AddToDocumentPanel(state, Json::array(), QStringLiteral("Chart"), {}));
    column->addStretch();
}

DocumentAttachGallery::~DocumentAttachGallery()
{
    // The views read the scope as they go.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void DocumentAttachGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
