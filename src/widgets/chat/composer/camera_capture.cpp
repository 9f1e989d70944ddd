#include "widgets/chat/composer/camera_capture.h"

#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#ifdef TOLVIK_HAS_CAMERA
#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#endif

#include <stdexcept>

namespace tolvik {

namespace {

#ifdef TOLVIK_HAS_CAMERA
constexpr qint64 kCameraCaptureWaitMs = 8000;

class CameraCaptureQtCamera final : public StillCamera
{
public:
    QCoro::Task<QImage> capture() override
    {
        if (QMediaDevices::videoInputs().isEmpty())
            throw std::runtime_error("No camera is available.");
        if (!_camera) {
            _camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
            _capture = std::make_unique<QImageCapture>();
            _capture->setResolution(640, 480);
            _session.setCamera(_camera.get());
            _session.setImageCapture(_capture.get());
        }
        Completer<QImage> frame;
        QList<QMetaObject::Connection> links;
        links << QObject::connect(_capture.get(), &QImageCapture::imageCaptured,
                                  [frame](int, const QImage& image) mutable { frame.complete(image); });
        links << QObject::connect(_capture.get(), &QImageCapture::errorOccurred,
                                  [frame](int, QImageCapture::Error, const QString& text) mutable {
                                      frame.fail(std::runtime_error(text.toStdString()));
                                  });
        links << QObject::connect(_camera.get(), &QCamera::errorOccurred,
                                  [frame](QCamera::Error, const QString& text) mutable {
                                      frame.fail(std::runtime_error(text.toStdString()));
                                  });
        QImageCapture* capturer = _capture.get();
        links << QObject::connect(capturer, &QImageCapture::readyForCaptureChanged, [capturer](bool ready) {
            if (ready)
                capturer->capture();
        });
        TimerHandle timeout = Scheduler::instance().singleShot(kCameraCaptureWaitMs, [frame]() mutable {
            frame.fail(std::runtime_error("The camera did not answer."));
        });
        _camera->start();
        if (capturer->isReadyForCapture())
            capturer->capture();
        std::exception_ptr failure;
        QImage image;
        try {
            image = co_await frame.task();
        } catch (...) {
            failure = std::current_exception();
        }
        timeout.cancel();
        for (const QMetaObject::Connection& link : std::as_const(links))
            QObject::disconnect(link);
        if (failure)
            std::rethrow_exception(failure);
        co_return image;
    }

    void release() override
    {
        if (_camera)
            _camera->stop();
        _session.setImageCapture(nullptr);
        _session.setCamera(nullptr);
        _capture.reset();
        _camera.reset();
    }

    ~CameraCaptureQtCamera() override { release(); }

private:
    QMediaCaptureSession _session;
    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QImageCapture> _capture;
};
#endif

class CameraCaptureNoCamera final : public StillCamera
{
public:
    QCoro::Task<QImage> capture() override
    {
        throw std::runtime_error("No camera is available.");
        co_return QImage();
    }
    void release() override {}
};

} // namespace

std::unique_ptr<StillCamera> makeMissingStillCamera()
{
    return std::make_unique<CameraCaptureNoCamera>();
}

std::unique_ptr<StillCamera> makeSystemStillCamera()
{
#ifdef TOLVIK_HAS_CAMERA
    return std::make_unique<CameraCaptureQtCamera>();
#else
    return makeMissingStillCamera();
#endif
}

QString writeCameraJpeg(const QImage& frame, const QString& folder, qint64 epochMs)
{
    if (frame.isNull())
        return QString();
    const QImage scaled = frame.width() > 640 || frame.height() > 480
                              ? frame.scaled(640, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : frame;
    const QString name = QStringLiteral("camera_%1.jpg").arg(epochMs);
    QString path;
    try {
        path = newTemporaryFile(name, name, folder);
    } catch (const TemporaryFileError&) {
        return QString();
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(85);
    return writer.write(scaled.convertToFormat(QImage::Format_RGB32)) ? path : QString();
}

CameraCapture::CameraCapture(std::unique_ptr<StillCamera> camera, QWidget* parent)
    : QWidget(parent), _camera(std::move(camera))
{
    setObjectName(QStringLiteral("cameraCapture"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* note = new QLabel(QStringLiteral("Take a photo with your camera."), this);
    note->setTextFormat(Qt::PlainText);
    column->addWidget(note);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancelButton = new AppButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cameraCaptureCancel"));
    cancelButton->setVariant(AppButtonVariant::ghost);
    auto* take = new AppButton(QStringLiteral("Take Photo"), this);
    take->setObjectName(QStringLiteral("cameraCaptureTake"));
    _take = take;
    _cancelButton = cancelButton;
    row->addWidget(cancelButton);
    row->addWidget(take);
    column->addLayout(row);
    connect(cancelButton, &AppButton::tapped, this, &CameraCapture::cancel);
    connect(take, &AppButton::tapped, this, [this] { spawn(takePicture(), "camera capture"); });
}

CameraCapture::~CameraCapture()
{
    if (_camera)
        _camera->release();
}

QCoro::Task<void> CameraCapture::takePicture()
{
    if (_busy)
        co_return;
    // From the first press on, the button takes no second photo.
    setBusy(true);
    QPointer<CameraCapture> self(this);
    QString failure;
    QImage frame;
    try {
        frame = co_await _camera->capture();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    setBusy(false);
    QString path;
    if (failure.isNull()) {
        path = writeCameraJpeg(frame, temporaryFilesFolder(), Clock::instance().now().millis());
        if (path.isEmpty())
            failure = frame.isNull() ? QStringLiteral("Empty frame captured")
                                     : QStringLiteral("The photo could not be saved.");
    }
    if (!failure.isNull()) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
            snacks->show({QStringLiteral("Error: ") + failure});
        co_return;
    }
    _camera->release();
    Q_EMIT captured(path);
}

void CameraCapture::setBusy(bool busy)
{
    _busy = busy;
    if (_take) {
        _take->setEnabled(!busy);
        _take->setLabel(busy ? QStringLiteral("Capturing...") : QStringLiteral("Take Photo"));
    }
    if (_cancelButton)
        _cancelButton->setEnabled(!busy);
}

void CameraCapture::cancel()
{
    _camera->release();
    Q_EMIT cancelled();
}

} // namespace tolvik
