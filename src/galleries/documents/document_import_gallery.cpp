#include "galleries/documents/document_import_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "screens/documents/import_document_content.h"
#include "utils/async/spawn.h"
#include "widgets/ui/text/app_input.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

struct DocumentImportGallery::Fixture
{
    StateContainer root;
    std::unique_ptr<StateContainer> scope = std::make_unique<StateContainer>(root, std::vector<ProviderOverride>{});
    QTemporaryDir dir;
};

DocumentImportGallery::DocumentImportGallery(DocumentImportLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    setObjectName(QStringLiteral("document-import-gallery"));
    resize(720, 860);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    const QString path = _fixture->dir.filePath(QStringLiteral("Q3 report.final.pdf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(1536 * 1024, '%'));
    file.close();

    ImportDocumentContent::Options options;
    options.pickFile = [path](QPointer<QWidget>) -> QCoro::Task<std::optional<QUrl>> {
        co_return QUrl::fromLocalFile(path);
    };
    auto* screen = new ImportDocumentContent(*_fixture->scope, std::move(options));
    column->addWidget(screen);
    // Both tabs hold the picked file; the link tab's address is a known site's.
    spawn(screen->pickFile(), "pick the gallery's file");
    if (look == DocumentImportLook::link) {
        screen->urlField()->setText(QStringLiteral("https://www.figma.com/file/q3-roadmap"));
        return;
    }
    screen->showTab(ImportDocumentContent::uploadTab);
    // No workspace here: the holder's failure shows in the error box.
    spawn(screen->uploadDocument(), "upload in the gallery");
}

DocumentImportGallery::~DocumentImportGallery()
{
    // The screen reads the scope as it goes.
    qDeleteAll(findChildren<ImportDocumentContent*>());
}

void DocumentImportGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
