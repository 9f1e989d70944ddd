#include "galleries/documents/document_viewer_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/documents/document.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/document_viewers/document_viewer_screen.h"
#include "services/http/connectivity_source.h"

#include "utils/async/completer.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Always the one answer it was made with.
class FixedConnectivity final : public ConnectivitySource
{
public:
    explicit FixedConnectivity(bool online) : _online(online) {}
    QCoro::Task<QList<ConnectivityResult>> checkConnectivity() override
    {
        // Answered on the next turn, as the platform does: the holder listens by then.
        Completer<void> turn;
        QTimer::singleShot(0, this, [turn]() mutable { turn.complete(); });
        auto wait = turn.task();
        co_await std::move(wait);
        co_return QList<ConnectivityResult>{_online ? ConnectivityResult::wifi : ConnectivityResult::none};
    }

private:
    bool _online;
};

Document galleryViewerDocument(DocumentViewerGalleryLook look)
{
    Document document;
    document.id = QStringLiteral("3c9d2b1a-5e6f-4a7b-8c9d-0e1f2a3b4c5d");
    document.createdBy = QStringLiteral("user-ada");
    document.type = DocumentType::imported;
    switch (look) {
    case DocumentViewerGalleryLook::office:
    case DocumentViewerGalleryLook::officeOffline:
        document.title = QStringLiteral("Q3 budget");
        document.fileName = QStringLiteral("Q3 budget.xlsx");
        document.fileUrl = QStringLiteral("documents/imports/q3-budget.xlsx");
        document.fileSize = 248'832;
        document.category = QStringLiteral("Finance");
        break;
    case DocumentViewerGalleryLook::fileCard:
        document.title = QStringLiteral("Release assets");
        document.fileName = QStringLiteral("release-assets-2024-05.zip");
        document.fileUrl = QStringLiteral("documents/imports/release-assets.zip");
        break;
    case DocumentViewerGalleryLook::importedError:
        document.title = QStringLiteral("sync_worker.py");
        document.fileName = QStringLiteral("sync_worker.py");
        document.fileUrl = QStringLiteral("documents/imports/sync_worker.py");
        break;
    case DocumentViewerGalleryLook::linkedError:
        document.type = DocumentType::linked;
        document.title = QStringLiteral("Build archive");
        document.externalUrl = QStringLiteral("ftp://archive.example.com/builds/");
        break;
    case DocumentViewerGalleryLook::noLink:
        document.type = DocumentType::linked;
        document.title = QStringLiteral("Design board");
        break;
    case DocumentViewerGalleryLook::linkedPage:
        document.type = DocumentType::linked;
        document.title = QStringLiteral("Design board");
        document.externalUrl = QStringLiteral("https://board.example.com/team/launch");
        document.category = QStringLiteral("Design");
        break;
    }
    return document;
}

} // namespace

struct DocumentViewerGallery::Fixture
{
    explicit Fixture(bool online)
        : scope(std::make_unique<StateContainer>(
              root, std::vector<ProviderOverride>{connectivityProvider.overrideWith([online](StateContainer&) {
                  return std::make_unique<ConnectivityNotifier>(std::make_unique<FixedConnectivity>(online));
              })}))
    {
    }
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
};

DocumentViewerGallery::DocumentViewerGallery(DocumentViewerGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>(look != DocumentViewerGalleryLook::officeOffline))
{
    setObjectName(QStringLiteral("document-viewer-gallery"));
    resize(900, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _fixture->scope->read(connectivityProvider);
    column->addWidget(new DocumentViewerScreen(*_fixture->scope, galleryViewerDocument(look), {}, this));
}

DocumentViewerGallery::~DocumentViewerGallery()
{
    // The viewer reads the scope as it goes.
    qDeleteAll(findChildren<DocumentViewerScreen*>(Qt::FindDirectChildrenOnly));
}

void DocumentViewerGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
