#include "galleries/shell/qa_evidence_gallery_screen.h"

#include "core/features/feature_policy.h"
#include "core/theme/theme_controller.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/qa_evidence_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "screens/media_viewer/gallery_actions.h"
#include "screens/media_viewer/snack_bar_download_notices.h"
#include "services/cache/chat_media_download_service.h"
#include "services/documents/document_service.h"
#include "utils/async/spawn.h"
#include "widgets/common/overlay_host.h"
#include "screens/qa_evidence/qa_evidence_gallery.h"

#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace {

QaEvidenceScreenshot qaEvidenceScreenShot(int n, const char* test, const char* step, const char* outcome)
{
    QaEvidenceScreenshot shot;
    shot.url = QStringLiteral("https://qa.example/run-7/step-%1.png").arg(n);
    shot.testName = QString::fromUtf8(test);
    shot.stepDescription = QString::fromUtf8(step);
    if (outcome)
        shot.observedOutcome = QString::fromUtf8(outcome);
    return shot;
}

class QaEvidenceScreenDocuments final : public DocumentService
{
public:
    QCoro::Task<QList<QaEvidenceScreenshot>> getQaEvidence(QString) override
    {
        QList<QaEvidenceScreenshot> shots{
            qaEvidenceScreenShot(1, "Sign in", "Open the sign-in page", "passed"),
            qaEvidenceScreenShot(2, "Sign in", "Submit the e-mail and password", "passed"),
            qaEvidenceScreenShot(3, "Checkout", "Add the blue mug to the cart", "passed"),
            qaEvidenceScreenShot(4, "Checkout", "Pay with the saved card", "failed: the pay button stays disabled"),
            qaEvidenceScreenShot(5, "Checkout", "Reload the cart", nullptr),
            qaEvidenceScreenShot(6, "Search", "Search for \u201cmug\u201d", "passed"),
        };
        co_return shots;
    }
};

// A drawn page in place of a fetched screenshot: the fixture needs no network.
QCoro::Task<QImage> qaEvidenceScreenImage(QString url, int width)
{
    const int w = width > 0 ? width : 1280;
    const int h = w * 9 / 16;
    QImage image(w, h, QImage::Format_RGB32);
    const int n = url.section(QLatin1Char('-'), -1).section(QLatin1Char('.'), 0, 0).toInt();
    image.fill(QColor::fromHsv((n * 47) % 360, 40, 245));
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 0, w, h * 0.12), QColor::fromHsv((n * 47) % 360, 90, 120));
    painter.fillRect(QRectF(w * 0.08, h * 0.24, w * 0.5, h * 0.08), QColor(60, 60, 70));
    for (int line = 0; line < 4; ++line)
        painter.fillRect(QRectF(w * 0.08, h * (0.42 + line * 0.1), w * (0.8 - line * 0.12), h * 0.04), QColor(150, 150, 160));
    painter.fillRect(QRectF(w * 0.66, h * 0.78, w * 0.26, h * 0.1), QColor::fromHsv((n * 47) % 360, 160, 200));
    painter.end();
    co_return image;
}

} // namespace

QaEvidenceGalleryScreen::QaEvidenceGalleryScreen(bool grouped, QWidget* parent)
    : QWidget(parent), _documents(std::make_unique<QaEvidenceScreenDocuments>()),
      _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("qa-evidence-gallery-screen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    setPalette(palette);
    resize(720, grouped ? 560 : 260);
    new OverlayHost(this);
    DocumentService* documents = _documents.get();
    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                        return ComputedNotifier<FeaturePolicyDecision>::create(
                            c, [](Watch&) { return FeaturePolicyDecision::open(); });
                    }),
                    documentServiceProvider.overrideWith([documents](StateContainer&) {
                        return std::make_unique<DocumentServiceHolder>(documents);
                    }),
                    qaEvidenceProvider.inScope(),
                    qaEvidenceVisibleProvider.inScope(),
                });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* gallery = new QaEvidenceGallery(*_state, QStringLiteral("report-fixture"), QMargins(20, 16, 20, 16), grouped,
                                          this, qaEvidenceScreenImage);
    // Saved as the window's account; this gallery's own container has none, so nothing is saved.
    StateContainer* state = _state.get();
    connect(gallery, &QaEvidenceGallery::downloadRequested, this, [state](const QString& url, QWidget* over) {
        AccountSession* session = sessionOf(*state);
        if (!session)
            return;
        DownloadImageOptions download;
        download.trackSaved = false;
        spawn(ChatMediaDownloadService::of(*session).downloadImage(std::make_shared<SnackBarDownloadNotices>(over), url,
                                                                   download),
              "qa_evidence.download");
    });
    connect(gallery, &QaEvidenceGallery::shareRequested, this,
            [](const QString& url, const QString& fileName, QWidget* over) {
                MediaShareOptions share;
                if (!fileName.isEmpty())
                    share.fileName = fileName;
                spawn(GalleryActions::share(over, url, share), "qa_evidence.share");
            });
    column->addWidget(gallery);
    column->addStretch();
}

QaEvidenceGalleryScreen::~QaEvidenceGalleryScreen()
{
    _state.reset();
    _root.reset();
}

} // namespace tolvik
