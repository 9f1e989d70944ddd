#include "screens/shell/feedback_dialog.h"

#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace tolvik {
namespace {

class FeedbackDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    FeedbackDialog* open(const QString& pageId = QStringLiteral("tasks/board"))
    {
        showFeedbackDialog(window.get(), bugReportSendWith([this] { return token; }), pageId);
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
        return routes.isEmpty() ? nullptr : routes.last()->findChild<FeedbackDialog*>();
    }

    AppButton* sendButton() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
        return routes.isEmpty() ? nullptr : routes.last()->findChild<AppButton*>(QStringLiteral("feedbackSend"));
    }

    // The snack bar `action` shows.
    QString told(const std::function<void()>& action)
    {
        snacks->clear();
        action();
        return snacks->currentText();
    }

    QString writeFile(const QString& name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    std::optional<QString> token; // the sender's: nobody's until a test signs in
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

TEST_F(FeedbackDialogTest, DescriptionRuleDrivesSendAndItsLine)
{
    FeedbackDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    AppButton* send = sendButton();
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(dialog->helperLine(), QStringLiteral("Describe with at least 10 characters"));
    EXPECT_FALSE(send->interactionEnabled());

    QTest::keyClicks(dialog->descriptionField(), QStringLiteral("123456789"));
    EXPECT_EQ(dialog->helperLine(), QStringLiteral("1 more characters needed"));
    EXPECT_TRUE(dialog->helperLineWarns());
    EXPECT_FALSE(send->interactionEnabled());
    QTest::keyClicks(dialog->descriptionField(), QStringLiteral("0"));
    EXPECT_EQ(dialog->helperLine(), QStringLiteral("Describe with at least 10 characters"));
    EXPECT_FALSE(dialog->helperLineWarns());
    EXPECT_TRUE(send->interactionEnabled());

    dialog->descriptionField()->setPlainText(QStringLiteral("          "));
    EXPECT_FALSE(send->interactionEnabled());
    dialog->send(); // refused: the panel stays
    EXPECT_EQ(PanelRoute::openRoutes(window.get()).size(), 1);

    // A screenshot alone may be sent.
    dialog->setFileChooser([this](QWidget*) { return writeFile(QStringLiteral("a.png"), 10); });
    dialog->pickScreenshot();
    EXPECT_TRUE(send->interactionEnabled());
    EXPECT_EQ(dialog->helperLine(), QStringLiteral("Text is optional when a screenshot is attached"));
    EXPECT_EQ(dialog->descriptionField()->placeholderText(), QStringLiteral("Add context (optional)…"));
}

TEST_F(FeedbackDialogTest, ChosenAndDroppedFilesKeepTheLimitAndKinds)
{
    FeedbackDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    const QString exact = writeFile(QStringLiteral("exact.png"), 8388608);
    const QString over = writeFile(QStringLiteral("over.jpg"), 8388609);
    QString chosen = exact;
    dialog->setFileChooser([&chosen](QWidget*) { return chosen; });

    EXPECT_EQ(told([&] { dialog->pickScreenshot(); }), QString());
    EXPECT_EQ(dialog->screenshotName(), QStringLiteral("exact.png"));
    ASSERT_TRUE(dialog->screenshot().has_value());
    EXPECT_EQ(dialog->screenshot()->size(), 8388608);
    EXPECT_EQ(dialog->screenshotRow()->sizeText(), QStringLiteral("8192 KB · AI will diagnose on send"));

    chosen = over;
    EXPECT_EQ(told([&] { dialog->pickScreenshot(); }), QStringLiteral("Screenshot is 8.0 MB. Max is 8 MB."));
    EXPECT_EQ(dialog->screenshotName(), QStringLiteral("exact.png")); // the earlier one stays
    chosen.clear();                                                   // cancelled
    EXPECT_EQ(told([&] { dialog->pickScreenshot(); }), QString());
    chosen = dir.filePath(QStringLiteral("gone.png")); // unreadable: not told, nothing changes
    EXPECT_EQ(told([&] { dialog->pickScreenshot(); }), QString());
    EXPECT_EQ(dialog->screenshotName(), QStringLiteral("exact.png"));

    const QString heic = writeFile(QStringLiteral("first.HEIC"), 2048);
    const QString pdf = writeFile(QStringLiteral("notes.pdf"), 10);
    const struct
    {
        const char* name;
        QList<QUrl> urls;
        QString snack;
        QString attached;
    } drops[] = {
        {"pdf", {QUrl::fromLocalFile(pdf)}, QStringLiteral("Drop an image file (PNG, JPG, etc.)."),
         QStringLiteral("exact.png")},
        {"pdf first", {QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(heic)},
         QStringLiteral("Drop an image file (PNG, JPG, etc.)."), QStringLiteral("exact.png")},
        {"over the limit", {QUrl::fromLocalFile(over)}, QStringLiteral("Screenshot is 8.0 MB. Max is 8 MB."),
         QStringLiteral("exact.png")},
        {"three files", {QUrl::fromLocalFile(heic), QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(exact)}, QString(),
         QStringLiteral("first.HEIC")},
    };
    for (const auto& drop : drops) {
        EXPECT_EQ(told([&] { dialog->handleDroppedFiles(drop.urls); }), drop.snack) << drop.name;
        EXPECT_EQ(dialog->screenshotName(), drop.attached) << drop.name;
    }
    EXPECT_TRUE(told([&] { dialog->handleDroppedFiles({QUrl::fromLocalFile(dir.filePath("missing.png"))}); })
                    .startsWith(QStringLiteral("Could not read dropped file: ")));

    dialog->clearScreenshot();
    EXPECT_FALSE(dialog->screenshot().has_value());
    EXPECT_EQ(dialog->helperLine(), QStringLiteral("Describe with at least 10 characters"));
}

TEST_F(FeedbackDialogTest, DragShowsTheLayerAndDropAttaches)
{
    FeedbackDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    const QString png = writeFile(QStringLiteral("drag.png"), 100);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(png)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &enter);
    EXPECT_TRUE(dialog->dragOver());
    QWidget* layer = dialog->findChild<QWidget*>(QStringLiteral("feedbackDropLayer"));
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));

    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &drop);
    EXPECT_FALSE(dialog->dragOver());
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(dialog->screenshotName(), QStringLiteral("drag.png"));
}

TEST_F(FeedbackDialogTest, PasteKeysAttachClipboardImagesWithoutTakingTheKey)
{
    FeedbackDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("hello"));
    QPlainTextEdit* field = dialog->descriptionField();
    field->setFocus();
    EXPECT_EQ(told([&] { QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); }),
              QStringLiteral("No image on the clipboard. Copy a screenshot first."));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("hello")); // the text paste went on
    EXPECT_FALSE(dialog->screenshot().has_value());

    // "image/png" bytes as offered, on the body and with Meta as well.
    auto* png = new QMimeData;
    png->setData(QStringLiteral("image/png"), QByteArray(8388608, 'p'));
    clipboard->setMimeData(png);
    EXPECT_EQ(told([&] { QTest::keyClick(dialog, Qt::Key_V, Qt::MetaModifier); }), QString());
    EXPECT_EQ(dialog->screenshotName(), QStringLiteral("clipboard-screenshot.png"));
    EXPECT_EQ(dialog->screenshot()->size(), 8388608);

    auto* large = new QMimeData;
    large->setData(QStringLiteral("image/png"), QByteArray(8388609, 'p'));
    clipboard->setMimeData(large);
    EXPECT_EQ(told([&] { dialog->pasteScreenshot(); }), QStringLiteral("Clipboard image is too large (8.0 MB)."));
    EXPECT_EQ(dialog->screenshot()->size(), 8388608);

    // A plain image is encoded as PNG.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    clipboard->setImage(image);
    dialog->clearScreenshot();
    EXPECT_EQ(told([&] { QTest::keyClick(dialog, Qt::Key_V, Qt::ControlModifier); }), QString());
    ASSERT_TRUE(dialog->screenshot().has_value());
    EXPECT_EQ(QImage::fromData(*dialog->screenshot(), "PNG").size(), QSize(4, 3));

    // V without a modifier pastes nothing.
    dialog->clearScreenshot();
    EXPECT_EQ(told([&] { QTest::keyClick(dialog, Qt::Key_V); }), QString());
    EXPECT_FALSE(dialog->screenshot().has_value());
}

TEST_F(FeedbackDialogTest, SendClosesAtOnceAndAFailureOffersRetryUntilUsed)
{
    const auto account = backend.createAccount(QStringLiteral("me@example.com"));
    FeedbackDialog* dialog = open(QStringLiteral("mobile_more"));
    ASSERT_NE(dialog, nullptr);
    dialog->descriptionField()->setPlainText(QStringLiteral("  The sidebar flickers  "));
    QTest::mouseClick(sendButton(), Qt::LeftButton);
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Bug submitted — analyzing in background"));

    ASSERT_TRUE(test::pumpUntil([&] { return snacks->queuedCount() == 1; }));
    clock.advanceMs(3000);
    clock.advanceMs(snacks->exitGapMs());
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Bug submission failed: Exception: Not authenticated"));
    clock.advanceMs(60000); // stays until used
    ASSERT_TRUE(snacks->isShowing());
    auto* retry = snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));

    token = account.accessToken;
    QTest::mouseClick(retry, Qt::LeftButton);
    clock.advanceMs(snacks->exitGapMs());
    const QString path = QStringLiteral("/api/v1/bug-reports/");
    ASSERT_TRUE(test::pumpUntil([&] {
        return snacks->currentText().startsWith(QStringLiteral("Submitted — we'll rate it"));
    }));
    const auto requests = backend->requestsTo(path, "POST");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].body.contains(R"("error_message":"The sidebar flickers")"));
    EXPECT_TRUE(requests[0].body.contains(R"("page_url":"mobile_more")"));
}

} // namespace
} // namespace tolvik
