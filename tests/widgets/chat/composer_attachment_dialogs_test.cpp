#include "widgets/chat/composer/composer_attachment_dialogs.h"

#include "providers/chat/composer/message_input_state.h"
#include "screens/chat/composer/message_input.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/ui/snack_window.h"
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

#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace tolvik::test {
namespace {

// A camera that hands out one scripted frame or fails with a scripted text.
struct ScriptedCamera final : public StillCamera
{
    struct Log
    {
        int captures = 0;
        int releases = 0;
    };
    ScriptedCamera(QImage frame, QString error, std::shared_ptr<Log> log)
        : _frame(std::move(frame)), _error(std::move(error)), _log(std::move(log))
    {
    }
    QCoro::Task<QImage> capture() override
    {
        ++_log->captures;
        if (!_error.isEmpty())
            throw std::runtime_error(_error.toStdString());
        co_return _frame;
    }
    void release() override { ++_log->releases; }

    QImage _frame;
    QString _error;
    std::shared_ptr<Log> _log;
};

QImage composerDialogsFrame(int width, int height)
{
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    return frame;
}

TEST(CameraCaptureTest, APhotoIsWrittenAsAJpegAndTheCameraLetGo)
{
    SnackWindow window;
    auto log = std::make_shared<ScriptedCamera::Log>();
    QString captured;
    int cancelled = 0;
    auto* control = new CameraCapture(std::make_unique<ScriptedCamera>(composerDialogsFrame(1280, 960), QString(), log),
                                      &window.window);
    QObject::connect(control, &CameraCapture::captured, [&captured](const QString& file) { captured = file; });
    QObject::connect(control, &CameraCapture::cancelled, [&cancelled] { ++cancelled; });
    auto taken = followTask(control->takePicture());
    ASSERT_TRUE(pumpUntil([&taken] { return taken->done; }));

    ASSERT_FALSE(captured.isEmpty());
    EXPECT_TRUE(QFileInfo(captured).fileName().startsWith(QStringLiteral("camera_")));
    EXPECT_TRUE(captured.endsWith(QStringLiteral(".jpg")));
    QImageReader reader(captured);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(640, 480));
    EXPECT_EQ(log->releases, 1);
    EXPECT_EQ(cancelled, 0);

    control->cancel();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(log->releases, 2);
}

TEST(CameraCaptureTest, AFailedOrEmptyCaptureSaysSoAndKeepsTheDialog)
{
    for (const QString& error : {QStringLiteral("device busy"), QString()}) {
        SCOPED_TRACE(error.toStdString());
        SnackWindow window;
        auto log = std::make_shared<ScriptedCamera::Log>();
        bool captured = false;
        auto* control = new CameraCapture(std::make_unique<ScriptedCamera>(QImage(), error, log), &window.window);
        QObject::connect(control, &CameraCapture::captured, [&captured] { captured = true; });
        auto taken = followTask(control->takePicture());
        ASSERT_TRUE(pumpUntil([&taken] { return taken->done; }));
        EXPECT_FALSE(captured);
        EXPECT_EQ(log->releases, 0);
        ASSERT_TRUE(pumpUntil([&window] { return window.snacks->isShowing(); }));
        EXPECT_EQ(window.snacks->currentText(), error.isEmpty() ? QStringLiteral("Error: Empty frame captured")
                                                                : QStringLiteral("Error: device busy"));
    }
}

// A camera whose frame comes only when the test lets it.
struct GatedCamera final : public StillCamera
{
    QCoro::Task<QImage> capture() override
    {
        ++captures;
        co_await qCoro(&gate, &QTimer::timeout);
        co_return composerDialogsFrame(640, 480);
    }
    void release() override {}
    QTimer gate;
    int captures = 0;
};

TEST(CameraCaptureTest, TwoQuickPressesTakeOnePhoto)
{
    SnackWindow window;
    auto camera = std::make_unique<GatedCamera>();
    GatedCamera* gated = camera.get();
    gated->gate.setSingleShot(true);
    int captured = 0;
    auto* control = new CameraCapture(std::move(camera), &window.window);
    QObject::connect(control, &CameraCapture::captured, [&captured] { ++captured; });
    auto* take = control->findChild<AppButton*>(QStringLiteral("cameraCaptureTake"));
    ASSERT_NE(take, nullptr);
    auto first = followTask(control->takePicture());
    EXPECT_FALSE(take->isEnabled()) << "disabled from the first press";
    auto second = followTask(control->takePicture());
    EXPECT_TRUE(second->done);
    gated->gate.start(0);
    ASSERT_TRUE(pumpUntil([&first] { return first->done; }));
    EXPECT_EQ(gated->captures, 1);
    EXPECT_EQ(captured, 1);
    EXPECT_TRUE(take->isEnabled());
}

TEST(CameraCaptureTest, SmallFramesKeepTheirSize)
{
    QTemporaryDir dir;
    const QString path = writeCameraJpeg(composerDialogsFrame(320, 240), dir.path(), 42);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("camera_42.jpg"));
    EXPECT_EQ(QImageReader(path).size(), QSize(320, 240));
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
              QStringLiteral("Camera video capture may require additional setup on macOS. Use Photos to pick a video."));

    delete dialogs;
    window.snacks->clear();
    state->uploads().handleCameraVideo(); // no screen to show it on: nothing, and no dangling dialogs
    drainEvents();
    EXPECT_FALSE(window.snacks->isShowing());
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
