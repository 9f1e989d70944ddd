#include "screens/qa_evidence/qa_evidence_gallery.h"

#include "core/features/feature_policy.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/qa_evidence_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "services/documents/document_service.h"
#include "services/http/http_transport.h"
#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QMouseEvent>
#include <QTimer>

#include <stdexcept>

namespace tolvik {
namespace {

class QaGalleryDocuments final : public DocumentService
{
public:
    QCoro::Task<QList<QaEvidenceScreenshot>> getQaEvidence(QString) override
    {
        if (hold) {
            auto released = qCoro(&release).waitForTimeout();
            co_await std::move(released);
        }
        if (fail)
            throw std::runtime_error("offline");
        QList<QaEvidenceScreenshot> copy = shots;
        co_return copy;
    }

    QList<QaEvidenceScreenshot> shots;
    bool fail = false;
    bool hold = false;
    QTimer release;
};

QaEvidenceScreenshot qaGalleryShot(int n, const char* test, const char* outcome = nullptr)
{
    QaEvidenceScreenshot shot;
    shot.url = QStringLiteral("https://cdn.example/qa/%1.png").arg(n);
    if (test)
        shot.testName = QString::fromLatin1(test);
    shot.stepDescription = QStringLiteral("Step %1").arg(n);
    if (outcome)
        shot.observedOutcome = QString::fromLatin1(outcome);
    return shot;
}

class QaEvidenceGalleryTest : public ::testing::Test
{
protected:
    void make(bool groupByTest, bool featureOpen = true)
    {
        window.resize(900, 700);
        new OverlayHost(&window);
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      featurePolicyDecisionProvider.overrideWith([featureOpen](StateContainer& c, const AppFeature&) {
                          return ComputedNotifier<FeaturePolicyDecision>::create(c, [featureOpen](Watch&) {
                              return featureOpen ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByModule();
                          });
                      }),
                      documentServiceProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<DocumentServiceHolder>(&documents);
                      }),
                      qaEvidenceProvider.inScope(),
                      qaEvidenceVisibleProvider.inScope(),
                  });
        gallery = new QaEvidenceGallery(*state, QStringLiteral("report-1"), QMargins(16, 8, 16, 8), groupByTest, &window,
                                        [](QString, int width) -> QCoro::Task<QImage> {
                                            QImage image(width > 0 ? width : 320, 90, QImage::Format_RGB32);
                                            image.fill(Qt::darkCyan);
                                            co_return image;
                                        });
        window.show();
        test::drainEvents();
    }
    void TearDown() override
    {
        if (gallery && gallery->viewer())
            delete gallery->viewer();
        delete gallery;
        state.reset();
    }
    QStringList captions()
    {
        QStringList texts;
        for (QWidget* thumb : gallery->thumbnails())
            texts.append(thumb->findChild<QWidget*>(QStringLiteral("qa-evidence-caption"))->toolTip());
        return texts;
    }

    QaGalleryDocuments documents;
    QWidget window;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    QaEvidenceGallery* gallery = nullptr;
};

TEST_F(QaEvidenceGalleryTest, GroupsByTestAndOpensTheViewerAtTheTappedScreenshot)
{
    documents.shots = {qaGalleryShot(0, "Login", "passed"), qaGalleryShot(1, "Checkout", "passed"),
                       qaGalleryShot(2, "Checkout"), qaGalleryShot(3, "Checkout", "failed: timeout"),
                       qaGalleryShot(4, "Login")};
    make(true);
    ASSERT_TRUE(gallery->isVisible());
    const QList<QWidget*> groups = gallery->findChildren<QWidget*>(QStringLiteral("qa-evidence-group"));
    ASSERT_EQ(groups.size(), 3);
    QStringList outcomes;
    for (QWidget* outcome : gallery->findChildren<QWidget*>(QStringLiteral("qa-evidence-outcome")))
        outcomes.append(outcome->toolTip());
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("passed"), QStringLiteral("failed")}));
    // Step captions: a passed step's outcome is left out.
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Step 0"), QStringLiteral("Step 1"), QStringLiteral("Step 2"),
                                       QStringLiteral("Step 3 · failed: timeout"), QStringLiteral("Step 4")}));

    // The third screenshot of the second group: its start (1) plus 2.
    QWidget* third = gallery->thumbnails().at(3);
    ASSERT_EQ(third->property("position").toInt(), 3);
    QWidget* picture = third->findChild<QWidget*>(QStringLiteral("qa-evidence-image"));
    const QPointF inside = picture->geometry().center();
    QMouseEvent press(QEvent::MouseButtonPress, inside, third->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, inside, third->mapToGlobal(inside), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(third, &press);
    QCoreApplication::sendEvent(third, &release);
    ASSERT_TRUE(gallery->viewer());
    EXPECT_EQ(gallery->viewer()->currentIndex(), 3);
    gallery->viewer()->goNext();
    EXPECT_EQ(gallery->viewer()->currentIndex(), 4) << "paging goes on into the next group";

    const ChatMediaIndex index = QaEvidenceGallery::viewerIndex(documents.shots, 3);
    ASSERT_EQ(index.items.size(), 5);
    EXPECT_EQ(index.items[3].url, documents.shots[3].url);
    EXPECT_EQ(index.items[3].messageId, documents.shots[3].url);
    EXPECT_EQ(index.items[3].caption, QStringLiteral("Step 3 · failed: timeout"));
    EXPECT_EQ(index.items[3].senderName, QStringLiteral("Checkout"));
    EXPECT_TRUE(index.items[3].roomId.isEmpty());
}

TEST_F(QaEvidenceGalleryTest, OneTestOrNoGroupingIsOneStripWithFullCaptions)
{
    documents.shots = {qaGalleryShot(0, nullptr, "passed"), qaGalleryShot(1, nullptr, "failed: 500")};
    make(true);
    EXPECT_TRUE(gallery->findChildren<QWidget*>(QStringLiteral("qa-evidence-group")).isEmpty());
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Step 0 · passed"), QStringLiteral("Step 1 · failed: 500")}));
    EXPECT_EQ(QaEvidenceGallery::viewerIndex(documents.shots, 0).items[0].senderName, QStringLiteral("Saved QA evidence"));
}

TEST_F(QaEvidenceGalleryTest, PlaceholdersWhileLoadingNothingOnFailureOrWithoutTheFeature)
{
    documents.hold = true;
    documents.release.start(3600 * 1000);
    documents.shots = {qaGalleryShot(0, "A")};
    make(false);
    EXPECT_TRUE(gallery->isVisible());
    EXPECT_EQ(gallery->findChildren<QWidget*>(QStringLiteral("qa-evidence-placeholder")).size(), 3);
    documents.fail = true;
    documents.release.start(0);
    ASSERT_TRUE(test::pumpUntil([&] { return !gallery->isVisible(); }));
    TearDown();

    documents.hold = false;
    documents.fail = false;
    make(false, false);
    EXPECT_FALSE(gallery->isVisible());
    TearDown();

    documents.shots.clear();
    make(false);
    EXPECT_FALSE(gallery->isVisible());
}

// Pictures come over http(s) from the backend's hosts or public ones, decoded
// at the width asked; a loopback host that is not the backend's is refused.
TEST(QaEvidenceNetworkImages, DecodesAtTheWidthAskedFromTrustedOrPublicHostsOnly)
{
    test::HttpTestServer server;
    QImage wide(640, 360, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    server.setHandler([png](const test::HttpTestServer::Request&) {
        test::HttpTestServer::Reply reply;
        reply.body = png;
        reply.headers = {{"Content-Type", "image/png"}};
        return reply;
    });
    const QString url = server.url(QStringLiteral("/shot.png")).toString();
    const QaEvidenceImageSource images = qaEvidenceNetworkImages();

    EXPECT_THROW(test::waitForTask(images(url, 160)), std::exception);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_THROW(test::waitForTask(images(QStringLiteral("file:///etc/hosts"), 0)), std::exception);

    HttpTransport::setTrustedHosts({url});
    const QImage thumb = test::waitForTask(images(url, 160));
    EXPECT_EQ(thumb.size(), QSize(160, 90));
    EXPECT_EQ(test::waitForTask(images(url, 0)).size(), QSize(640, 360));
    HttpTransport::setTrustedHosts({});
}

} // namespace
} // namespace tolvik
