#include "widgets/chat/composer/composer_attachment_dialogs.h"

#include "providers/chat/composer/message_input_state.h"
#include "screens/chat/composer/message_input.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/fixtures/task_outcome.h"
#include "support/ui/snack_window.h"
#include "utils/files/temp_files.h"
#include "widgets/chat/composer/camera_capture.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>


namespace tolvik::test {
namespace {

// A camera with scripted devices, opening and frames; what was asked of it goes to a shared log.
struct ScriptedCamera final : public StillCamera
{
    struct Log
    {
        int opens = 0;
        int frames = 0;
        int releases = 0;
    };
    explicit ScriptedCamera(std::shared_ptr<Log> log) : _log(std::move(log)) {}
    QStringList list() override { return cameras; }
    QCoro::Task<bool> open(int) override
    {
        ++_log->opens;
        co_return opens;
    }
    QCoro::Task<QByteArray> frame() override
    {
        ++_log->frames;
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        co_return bytes;
    }
    void release() override { ++_log->releases; }

    QStringList cameras{QStringLiteral("Front Camera")};
    bool opens = true;
    QByteArray bytes;
    QString error;
    std::shared_ptr<Log> _log;
};

// A whole frame of one colour.
QByteArray composerDialogsFrame(QColor color, qsizetype pixels = 640 * 480)
{
    QByteArray bytes;
    bytes.reserve(pixels * 3);
    for (qsizetype i = 0; i < pixels; ++i)
        bytes.append(char(color.red())).append(char(color.green())).append(char(color.blue()));
    return bytes;
}

struct CameraFixture
{
    SnackWindow window;
    std::shared_ptr<ScriptedCamera::Log> log = std::make_shared<ScriptedCamera::Log>();
    ScriptedCamera* camera = nullptr;
    CameraCapture* control = nullptr;
    QString captured;
    int cancelled = 0;

    CameraFixture()
    {
        auto made = std::make_unique<ScriptedCamera>(log);
        camera = made.get();
        camera->bytes = composerDialogsFrame(QColor(220, 30, 40));
        control = new CameraCapture(std::move(made), &window.window);
        QObject::connect(control, &CameraCapture::captured, [this](const QString& file) { captured = file; });
        QObject::connect(control, &CameraCapture::cancelled, [this] { ++cancelled; });
    }
    AppButton* button(const char* name) const { return control->findChild<AppButton*>(QString::fromLatin1(name)); }
    void open()
    {
        auto opened = followTask(control->initializeCamera());
        ASSERT_TRUE(pumpUntil([&opened] { return opened->done; }));
    }
    void take()
    {
        auto taken = followTask(control->takePicture());
        ASSERT_TRUE(pumpUntil([&taken] { return taken->done; }));
    }
};

TEST(CameraCaptureTest, APhotoIsWrittenAsAJpegInTheTemporaryFolderAndTheCameraLetGo)
{
    CameraFixture f;
    EXPECT_FALSE(f.button("cameraCaptureTake")->interactionEnabled()) << "not before the camera is open";
    f.open();
    EXPECT_TRUE(f.control->isInitialized());
    EXPECT_EQ(f.control->cameraIndex(), 0);
    EXPECT_TRUE(f.button("cameraCaptureTake")->interactionEnabled());
    f.take();

    ASSERT_FALSE(f.captured.isEmpty());
    EXPECT_TRUE(QFileInfo(f.captured).fileName().startsWith(QStringLiteral("camera_")));
    EXPECT_TRUE(f.captured.endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(f.captured.startsWith(temporaryFilesFolder() + QLatin1Char('/')))
        << "where the sweep removes photos never sent";
    QImageReader reader(f.captured);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage photo = reader.read();
    ASSERT_EQ(photo.size(), QSize(640, 480));
    const QColor middle = photo.pixelColor(320, 240);
    EXPECT_NEAR(middle.red(), 220, 12);
    EXPECT_NEAR(middle.green(), 30, 12);
    EXPECT_NEAR(middle.blue(), 40, 12);
    EXPECT_EQ(f.log->releases, 1);
    EXPECT_FALSE(f.control->cameraIndex());
    EXPECT_EQ(f.cancelled, 0);

    // Let go once: a cancel after the photo does not release again.
    f.control->cancel();
    EXPECT_EQ(f.cancelled, 1);
    EXPECT_EQ(f.log->releases, 1);
}

TEST(CameraCaptureTest, ACameraThatIsMissingOrDoesNotOpenSaysSoAndOnlyCancelWorks)
{
    struct Case
    {
        bool any;
        bool opens;
        QString message;
    };
    const Case cases[] = {
        {false, true, QStringLiteral("No camera found. Please connect a camera and try again.")},
        {true, false,
         QStringLiteral("Failed to initialize camera: Failed to open camera at index 0\n\nPlease check that "
                        "this computer lets Tolvik use the camera.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        CameraFixture f;
        if (!c.any)
            f.camera->cameras.clear();
        f.camera->opens = c.opens;
        f.open();
        EXPECT_EQ(f.control->errorMessage(), c.message);
        EXPECT_EQ(f.control->findChild<QLabel*>(QStringLiteral("cameraCaptureError"))->text(), c.message);
        EXPECT_FALSE(f.control->isInitialized());
        EXPECT_FALSE(f.button("cameraCaptureTake")->interactionEnabled());
        EXPECT_TRUE(f.button("cameraCaptureCancel")->interactionEnabled());
        f.take();
        EXPECT_EQ(f.log->frames, 0) << "no capture without an open camera";
        Q_EMIT f.control->findChild<AppIconButton*>(QStringLiteral("cameraCaptureClose"))->tapped();
        EXPECT_EQ(f.cancelled, 1);
    }
}

TEST(CameraCaptureTest, AFailedOrEmptyCaptureSaysSoAndKeepsTheDialog)
{
    for (const QString& error : {QStringLiteral("device busy"), QString()}) {
        SCOPED_TRACE(error.toStdString());
        CameraFixture f;
        f.open();
        f.camera->bytes.clear();
        f.camera->error = error;
        f.take();
        EXPECT_TRUE(f.captured.isEmpty());
        EXPECT_EQ(f.log->releases, 0);
        EXPECT_EQ(f.control->cameraIndex(), 0) << "still open: the user may try again";
        EXPECT_FALSE(f.control->isBusy());
        EXPECT_TRUE(f.button("cameraCaptureTake")->interactionEnabled());
        ASSERT_TRUE(pumpUntil([&f] { return f.window.snacks->isShowing(); }));
        EXPECT_EQ(f.window.snacks->currentText(), error.isEmpty() ? QStringLiteral("Error: Empty frame captured")
                                                                  : QStringLiteral("Error: device busy"));
    }
}

// A camera whose frame comes only when the test lets it.
struct GatedCamera final : public StillCamera
{
    QStringList list() override { return {QStringLiteral("Gated")}; }
    QCoro::Task<bool> open(int) override { co_return true; }
    QCoro::Task<QByteArray> frame() override
    {
        ++frames;
        co_await gate.wait();
        co_return composerDialogsFrame(Qt::darkGreen);
    }
    void release() override {}
    test::ReleaseGate gate;
    int frames = 0;
};

TEST(CameraCaptureTest, TwoQuickPressesTakeOnePhoto)
{
    SnackWindow window;
    auto camera = std::make_unique<GatedCamera>();
    GatedCamera* gated = camera.get();
    int captured = 0;
    auto* control = new CameraCapture(std::move(camera), &window.window);
    QObject::connect(control, &CameraCapture::captured, [&captured] { ++captured; });
    auto opened = followTask(control->initializeCamera());
    ASSERT_TRUE(pumpUntil([&opened] { return opened->done; }));
    auto* take = control->findChild<AppButton*>(QStringLiteral("cameraCaptureTake"));
    ASSERT_NE(take, nullptr);
    const int previewFrames = gated->frames;
    auto first = followTask(control->takePicture());
    EXPECT_FALSE(take->interactionEnabled()) << "disabled from the first press";
    EXPECT_EQ(take->label(), QStringLiteral("Capturing..."));
    EXPECT_FALSE(control->findChild<AppButton*>(QStringLiteral("cameraCaptureCancel"))->interactionEnabled());
    auto second = followTask(control->takePicture());
    EXPECT_TRUE(second->done);
    gated->gate.release();
    ASSERT_TRUE(pumpUntil([&first] { return first->done; }));
    EXPECT_EQ(gated->frames - previewFrames, 1);
    EXPECT_EQ(captured, 1);
}

TEST(CameraCaptureTest, ThePreviewShowsTheLatestFrameAndSkipsFailedOnes)
{
    CameraFixture f;
    f.camera->error = QStringLiteral("warming up");
    f.open();
    ASSERT_TRUE(pumpUntil([&f] { return f.log->frames >= 2; }, 10000)) << "the preview keeps asking";
    EXPECT_TRUE(f.control->previewPicture().isNull()) << "the placeholder until a frame comes";
    f.camera->error.clear();
    ASSERT_TRUE(pumpUntil([&f] { return !f.control->previewPicture().isNull(); }, 10000));
    EXPECT_EQ(f.control->previewPicture().pixelColor(10, 10), QColor(220, 30, 40));

    // Gone by a click outside: the camera is let go, nobody is told of a cancel.
    int cancelled = 0;
    QObject::connect(f.control, &CameraCapture::cancelled, [&cancelled] { ++cancelled; });
    delete f.control;
    EXPECT_EQ(f.log->releases, 1);
    EXPECT_EQ(cancelled, 0);
}

TEST(CameraCaptureTest, FramesFillThePictureInOrderAndExtraBytesAreIgnored)
{
    // Longer than a frame: the picture is full and the extra pixels are dropped.
    QByteArray longer = composerDialogsFrame(QColor(10, 20, 30));
    longer += composerDialogsFrame(QColor(250, 250, 250), 100);
    const QImage full = cameraFrameImage(longer);
    ASSERT_EQ(full.size(), QSize(640, 480));
    EXPECT_EQ(full.pixelColor(639, 479), QColor(10, 20, 30));

    // Shorter: pixel n lands at column n mod 640 of row n div 640; the rest stays unset; a
    // trailing one or two bytes make no pixel.
    QByteArray shorter = composerDialogsFrame(QColor(200, 100, 50), 641);
    shorter.append(char(255)).append(char(255));
    const QImage part = cameraFrameImage(shorter);
    EXPECT_EQ(part.pixelColor(639, 0), QColor(200, 100, 50));
    EXPECT_EQ(part.pixelColor(0, 1), QColor(200, 100, 50));
    EXPECT_EQ(part.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(part.pixelColor(0, 2), QColor(Qt::black));
    EXPECT_EQ(cameraFrameImage(QByteArray()).pixelColor(0, 0), QColor(Qt::black));

    QTemporaryDir dir;
    const QString path = writeCameraJpeg(part, dir.path(), 42);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("camera_42.jpg"));
    EXPECT_TRUE(writeCameraJpeg(QImage(), dir.path(), 43).isEmpty());
}

class ComposerAttachmentDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        dialogs = new ComposerAttachmentDialogs(&window.window);
        bindAttachmentDialogs(*state, *dialogs);
    }

    AppButton* button(const QString& name) const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        return routes.isEmpty() ? nullptr : routes.last()->findChild<AppButton*>(name);
    }

    SnackWindow window;
    std::unique_ptr<MessageInputState> state;
    ComposerAttachmentDialogs* dialogs = nullptr;
};

TEST_F(ComposerAttachmentDialogsTest, TheLargeUploadPanelAnswersWithItsButtons)
{
    for (const auto& [key, answer] : {std::pair{"largeUploadConfirm", true}, std::pair{"largeUploadCancel", false}}) {
        SCOPED_TRACE(key);
        auto asked = followTask(dialogs->confirmLargeUpload(QStringLiteral("movie.mov"), QStringLiteral("500.00 MB"),
                                                            QStringLiteral("4 min")));
        ASSERT_TRUE(pumpUntil([this] { return button(QStringLiteral("largeUploadCancel")) != nullptr; }));
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        auto* size = routes.last()->findChild<QLabel*>(QStringLiteral("largeUploadSize"));
        auto* estimate = routes.last()->findChild<QLabel*>(QStringLiteral("largeUploadEstimate"));
        ASSERT_TRUE(size && estimate);
        EXPECT_EQ(size->text(), QStringLiteral("movie.mov is 500.00 MB."));
        EXPECT_EQ(estimate->text(), QStringLiteral("Estimated upload time on mobile data: ~4 min. For faster uploads, "
                                                   "connect to Wi-Fi before sending."));
        button(QString::fromLatin1(key))->activate();
        ASSERT_TRUE(pumpUntil([&asked] { return asked->done; }));
        EXPECT_EQ(asked->value, answer);
    }
}

TEST_F(ComposerAttachmentDialogsTest, TheStateReachesTheWindowsSnackBarsUntilTheDialogsGo)
{
    state->uploads().handleCameraVideo();
    ASSERT_TRUE(pumpUntil([this] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(),
              QStringLiteral("Camera video capture may require additional setup on this computer. Use Photos to pick a video."));

    delete dialogs;
    window.snacks->clear();
    state->uploads().handleCameraVideo(); // no screen to show it on: nothing, and no dangling dialogs
    drainEvents();
    EXPECT_FALSE(window.snacks->isShowing());
}

// A composer notice that stays (a draft the disk did not keep) gives way to the window's next one
// (a send the disk did not keep), instead of holding it back for as long as it stays.
TEST_F(ComposerAttachmentDialogsTest, AStayingNoticeGivesWayToTheWindowsNextOne)
{
    dialogs->showSnack({QStringLiteral("Your draft stays here."), ComposerSnackTone::warning, 0, {}, {}});
    ASSERT_TRUE(pumpUntil([this] { return window.snacks->isShowing(); }));
    ASSERT_EQ(window.snacks->currentText(), QStringLiteral("Your draft stays here."));
    SnackBarRequest next;
    next.text = QStringLiteral("A message could not be saved on this device.");
    window.snacks->show(next);
    EXPECT_TRUE(pumpUntil([this] { return window.snacks->currentText() == QStringLiteral("A message could not be saved on this device."); }))
        << window.snacks->currentText().toStdString();

    // One with a time of its own keeps its turn.
    window.snacks->clear();
    dialogs->showSnack({QStringLiteral("Uploading."), ComposerSnackTone::plain, 4000, {}, {}});
    ASSERT_TRUE(pumpUntil([this] { return window.snacks->isShowing(); }));
    window.snacks->show(next);
    drainEvents();
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Uploading."));
}

TEST_F(ComposerAttachmentDialogsTest, DialogsThatGoLeaveTheStateToTheOnesBoundAfterThem)
{
    // A gallery or screen that binds dialogs of its own over the composer's.
    auto* later = new ComposerAttachmentDialogs(&window.window);
    bindAttachmentDialogs(*state, *later);
    delete dialogs;
    dialogs = nullptr;
    EXPECT_EQ(state->uploads().attachmentUi(), later);
    state->uploads().handleCameraVideo();
    ASSERT_TRUE(pumpUntil([this] { return window.snacks->isShowing(); }));
    delete later;
    EXPECT_EQ(state->uploads().attachmentUi(), nullptr);
}

TEST(ComposerDropTargetTest, OnlyLocalFilesAreTaken)
{
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl(QStringLiteral("https://x.io/b.png")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/c d.png"))};
    EXPECT_EQ(ComposerDropTarget::localPaths(urls),
              (QStringList{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/c d.png")}));
}

} // namespace
} // namespace tolvik::test
