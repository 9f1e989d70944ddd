#include "widgets/chat/composer/camera_capture.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#ifdef TOLVIK_HAS_CAMERA
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#endif

#include <cstring>
#include <stdexcept>

namespace tolvik {

namespace {

constexpr char32_t kCameraGlyph = 0xE064;      // camera
constexpr char32_t kCameraAlertGlyph = 0xE077; // alert-circle
constexpr char32_t kCameraCloseGlyph = 0xE1B2; // x
constexpr int kCameraPreviewMs = 200;

// Opaque black under the preview, and what is drawn on it.
QColor cameraCanvas()
{
    return AppTokens::blackAlpha(1);
}
QColor cameraOnCanvas()
{
    return QColor(Qt::white);
}

QByteArray cameraRgbBytes(const QImage& image)
{
    // Scaled to cover 640 × 480 and cropped to it, then row after row without padding.
    const QSize frame(StillCamera::kFrameWidth, StillCamera::kFrameHeight);
    QImage covered = image.scaled(frame, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    covered = covered.copy(QRect(QPoint((covered.width() - frame.width()) / 2, (covered.height() - frame.height()) / 2), frame))
                  .convertToFormat(QImage::Format_RGB888);
    QByteArray bytes(frame.width() * frame.height() * 3, Qt::Uninitialized);
    for (int row = 0; row < frame.height(); ++row)
        std::memcpy(bytes.data() + qsizetype(row) * frame.width() * 3, covered.constScanLine(row), size_t(frame.width()) * 3);
    return bytes;
}

#ifdef TOLVIK_HAS_CAMERA
constexpr qint64 kCameraFirstFrameMs = 3000;

class CameraCaptureQtCamera final : public StillCamera
{
public:
    QStringList list() override
    {
        QStringList names;
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            names << device.description();
        return names;
    }

    QCoro::Task<bool> open(int index) override
    {
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        if (index < 0 || index >= devices.size())
            co_return false;
        release();
        _camera = std::make_unique<QCamera>(devices[index]);
        // The format nearest 640 × 480: less to scale on every frame.
        const QList<QCameraFormat> formats = devices[index].videoFormats();
        std::optional<QCameraFormat> nearest;
        for (const QCameraFormat& format : formats) {
            const auto distance = [](const QCameraFormat& f) {
                return std::abs(f.resolution().width() - kFrameWidth) + std::abs(f.resolution().height() - kFrameHeight);
            };
            if (!nearest || distance(format) < distance(*nearest))
                nearest = format;
        }
        if (nearest)
            _camera->setCameraFormat(*nearest);
        _sink = std::make_unique<QVideoSink>();
        _session.setCamera(_camera.get());
        _session.setVideoSink(_sink.get());
        QObject::connect(_sink.get(), &QVideoSink::videoFrameChanged, _sink.get(), [this](const QVideoFrame& frame) {
            _latest = frame;
            for (Completer<bool>& waiting : std::exchange(_waiting, {}))
                waiting.complete(true);
        });
        QObject::connect(_camera.get(), &QCamera::errorOccurred, _camera.get(), [this](QCamera::Error, const QString& text) {
            _error = text;
            for (Completer<bool>& waiting : std::exchange(_waiting, {}))
                waiting.complete(false);
        });
        _error.clear();
        _camera->start();
        co_return _error.isEmpty();
    }

    QCoro::Task<QByteArray> frame() override
    {
        if (!_camera)
            throw std::runtime_error("No camera is open.");
        if (!_latest.isValid() && _error.isEmpty()) {
            // The first frame after opening takes a moment.
            Completer<bool> first;
            _waiting.push_back(first);
            TimerHandle timeout = Scheduler::instance().singleShot(kCameraFirstFrameMs, [first]() mutable { first.complete(false); });
            const AliveGuard alive = _alive.guard();
            co_await first.task();
            timeout.cancel();
            // The dialog may have gone, and this camera with it, while the first frame was awaited.
            if (!alive)
                co_return QByteArray();
        }
        if (!_error.isEmpty())
            throw std::runtime_error(_error.toStdString());
        if (!_latest.isValid())
            co_return QByteArray();
        const QImage image = _latest.toImage();
        co_return image.isNull() ? QByteArray() : cameraRgbBytes(image);
    }

    void release() override
    {
        if (_camera)
            _camera->stop();
        _session.setVideoSink(nullptr);
        _session.setCamera(nullptr);
        _sink.reset();
        _camera.reset();
        _latest = QVideoFrame();
        for (Completer<bool>& waiting : std::exchange(_waiting, {}))
            waiting.complete(false);
    }

    ~CameraCaptureQtCamera() override
    {
        _alive.invalidate();
        release();
    }

private:
    QMediaCaptureSession _session;
    std::unique_ptr<QCamera> _camera;
    std::unique_ptr<QVideoSink> _sink;
    QVideoFrame _latest;
    QString _error;
    std::vector<Completer<bool>> _waiting;
    AliveToken _alive;
};
#endif

class CameraCaptureNoCamera final : public StillCamera
{
public:
    QStringList list() override { return {}; }
    QCoro::Task<bool> open(int) override { co_return false; }
    QCoro::Task<QByteArray> frame() override { co_return QByteArray(); }
    void release() override {}
};

QLabel* cameraCanvasText(const QString& text, double size, double opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(AppleTypography::role(400, size).toFont());
    QColor color = cameraOnCanvas();
    color.setAlphaF(float(opacity));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

// The preview area's picture: the last frame scaled to cover the area, or the placeholder.
class CameraCapturePreview final : public QWidget
{
public:
    explicit CameraCapturePreview(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("cameraCapturePreview"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setFrame(QImage frame)
    {
        _frame = std::move(frame);
        update();
    }
    const QImage& frame() const { return _frame; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), cameraCanvas());
        if (!_frame.isNull()) {
            // Covers the area: the same scale each frame, so nothing flickers between them.
            const QSizeF shown = QSizeF(_frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), _frame);
            return;
        }
        const QRectF middle = rect();
        paintAppGlyph(painter, QRectF(middle.center().x() - 16, middle.center().y() - 52, 32, 32), kCameraGlyph, 32,
                      cameraOnCanvas());
        painter.setPen(cameraOnCanvas());
        painter.setFont(AppleTypography::role(400, 18).toFont());
        painter.drawText(middle.adjusted(0, 0, 0, 0), Qt::AlignCenter, QStringLiteral("Camera Ready"));
        QColor dim = cameraOnCanvas();
        dim.setAlphaF(0.7f);
        painter.setPen(dim);
        painter.setFont(AppleTypography::role(400, 14).toFont());
        painter.drawText(middle.adjusted(0, 52, 0, 0), Qt::AlignCenter, QStringLiteral("640x480"));
    }

private:
    QImage _frame;
};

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

QImage cameraFrameImage(const QByteArray& rgb)
{
    constexpr int width = StillCamera::kFrameWidth;
    constexpr int height = StillCamera::kFrameHeight;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    const auto* bytes = reinterpret_cast<const uchar*>(rgb.constData());
    const qsizetype pixels = std::min<qsizetype>(rgb.size() / 3, qsizetype(width) * height);
    for (qsizetype n = 0; n < pixels; ++n) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(n / width)));
        line[n % width] = qRgb(bytes[3 * n], bytes[3 * n + 1], bytes[3 * n + 2]);
    }
    return image;
}

QString writeCameraJpeg(const QImage& frame, const QString& folder, qint64 epochMs)
{
    if (frame.isNull())
        return QString();
    const QString name = QStringLiteral("camera_%1.jpg").arg(epochMs);
    QString path;
    try {
        // Through the temporary files, so the sweep removes photos that were never sent.
        path = newTemporaryFile(name, name, folder);
    } catch (const TemporaryFileError&) {
        return QString();
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(85);
    return writer.write(frame.convertToFormat(QImage::Format_RGB32)) ? path : QString();
}

CameraCapture::CameraCapture(std::unique_ptr<StillCamera> camera, QWidget* parent)
    : QWidget(parent), _camera(std::move(camera))
{
    setObjectName(QStringLiteral("cameraCapture"));
    setFixedSize(600, 500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Take Photo"), this);
    title->setObjectName(QStringLiteral("cameraCaptureTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppleTypography::role(700, 18).toFont());
    header->addWidget(title, 1);
    auto* close = new AppIconButton(kCameraCloseGlyph, QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cameraCaptureClose"));
    header->addWidget(close);
    column->addLayout(header);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("cameraCaptureArea"));
    area->setAutoFillBackground(true);
    QPalette canvas = area->palette();
    canvas.setColor(QPalette::Window, cameraCanvas());
    area->setPalette(canvas);
    _stage = new QStackedLayout(area);

    auto* failed = new QWidget(area);
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(32, 24, 32, 24);
    failedColumn->addStretch(1);
    auto* alert = new GlyphLabel(kCameraAlertGlyph, 32, [] { return currentTokens().color(ColorRole::Error); }, failed);
    failedColumn->addWidget(alert, 0, Qt::AlignHCenter);
    _errorText = cameraCanvasText(QString(), 14, 1, failed);
    _errorText->setObjectName(QStringLiteral("cameraCaptureError"));
    failedColumn->addWidget(_errorText);
    failedColumn->addStretch(1);
    _stage->addWidget(failed);

    auto* opening = new QWidget(area);
    opening->setAutoFillBackground(true);
    QPalette dimmed = opening->palette();
    dimmed.setColor(QPalette::Window, AppTokens::blackAlpha(0.54));
    opening->setPalette(dimmed);
    auto* openingColumn = new QVBoxLayout(opening);
    openingColumn->addStretch(1);
    openingColumn->addWidget(new AppSpinner(AppSpinnerSize::md, opening), 0, Qt::AlignHCenter);
    openingColumn->addWidget(cameraCanvasText(QStringLiteral("Initializing camera..."), 14, 1, opening));
    openingColumn->addStretch(1);
    _stage->addWidget(opening);

    _preview = new CameraCapturePreview(area);
    _stage->addWidget(_preview);
    column->addWidget(area, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* cancelButton = new AppButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cameraCaptureCancel"));
    cancelButton->setVariant(AppButtonVariant::outline);
    auto* take = new AppButton(QStringLiteral("Take Photo"), this);
    take->setObjectName(QStringLiteral("cameraCaptureTake"));
    take->setIcon(kCameraGlyph);
    cancelButton->setFullWidth(true);
    take->setFullWidth(true);
    _take = take;
    _cancelButton = cancelButton;
    row->addWidget(cancelButton, 1);
    row->addWidget(take, 1);
    column->addLayout(row);

    connect(close, &AppIconButton::tapped, this, &CameraCapture::cancel);
    connect(cancelButton, &AppButton::tapped, this, &CameraCapture::cancel);
    connect(take, &AppButton::tapped, this, [this] { spawn(takePicture(), "camera capture"); });
    _previewTimer.setInterval(kCameraPreviewMs);
    connect(&_previewTimer, &QTimer::timeout, this, &CameraCapture::previewTick);
    refresh();
}

CameraCapture::~CameraCapture()
{
    // Closed any way (a click outside included): the camera goes, nobody is told.
    releaseCamera();
}

void CameraCapture::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_initStarted)
        spawn(initializeCamera(), "camera open");
}

QCoro::Task<void> CameraCapture::initializeCamera()
{
    if (_initStarted)
        co_return;
    _initStarted = true;
    QPointer<CameraCapture> self(this);
    try {
        if (_camera->list().isEmpty()) {
            _errorMessage = QStringLiteral("No camera found. Please connect a camera and try again.");
            refresh();
            co_return;
        }
        _cameraIndex = 0;
        const bool opened = co_await _camera->open(0);
        if (!self)
            co_return;
        if (!opened)
            throw std::runtime_error("Failed to open camera at index 0");
        startPreview();
        _isInitialized = true;
        _errorMessage.reset();
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        _errorMessage = QStringLiteral("Failed to initialize camera: ") + QString::fromUtf8(failure.what())
                        + QStringLiteral("\n\nPlease check that this computer lets Tolvik use the camera.");
    }
    refresh();
}

void CameraCapture::startPreview()
{
    _previewTimer.start();
}

void CameraCapture::previewTick()
{
    if (!_cameraIndex || !_isInitialized) {
        _previewTimer.stop();
        return;
    }
    // A slow camera skips ticks rather than queueing frames.
    if (_previewInFlight)
        return;
    _previewInFlight = true;
    spawn([](QPointer<CameraCapture> self, StillCamera* camera) -> QCoro::Task<void> {
        QByteArray bytes;
        try {
            bytes = co_await camera->frame();
        } catch (...) {
            // A failed preview frame is skipped; the next tick tries again.
            logCaughtFailure(logCategory("camera"), "a preview frame", QtDebugMsg);
        }
        if (!self)
            co_return;
        self->_previewInFlight = false;
        if (!bytes.isEmpty() && self->_isInitialized)
            self->_preview->setFrame(cameraFrameImage(bytes));
    }(this, _camera.get()), "camera preview");
}

QImage CameraCapture::previewPicture() const
{
    return _preview->frame();
}

QCoro::Task<void> CameraCapture::takePicture()
{
    if (!_cameraIndex || !_isInitialized || _isCapturing)
        co_return;
    // From the first press on, the button takes no second photo.
    _isCapturing = true;
    refresh();
    QPointer<CameraCapture> self(this);
    QString failure;
    QString path;
    try {
        const QByteArray bytes = co_await _camera->frame();
        if (!self)
            co_return;
        if (bytes.isEmpty())
            throw std::runtime_error("Empty frame captured");
        path = writeCameraJpeg(cameraFrameImage(bytes), temporaryFilesFolder(), Clock::instance().now().millis());
        if (path.isEmpty())
            throw std::runtime_error("The photo could not be saved.");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!failure.isNull()) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(this)) {
            SnackBarRequest request{QStringLiteral("Error: ") + failure};
            request.tone = SnackBarTone::failure;
            snacks->show(std::move(request));
        }
        _isCapturing = false;
        refresh();
        co_return;
    }
    releaseCamera();
    _isCapturing = false;
    refresh();
    Q_EMIT captured(path);
}

void CameraCapture::releaseCamera()
{
    _previewTimer.stop();
    if (_cameraIndex) {
        try {
            _camera->release();
        } catch (...) {
            // Letting go cannot fail the dialog.
            logCaughtFailure(logCategory("camera"), "letting the camera go", QtDebugMsg);
        }
        _cameraIndex.reset();
    }
}

void CameraCapture::cancel()
{
    releaseCamera();
    Q_EMIT cancelled();
}

void CameraCapture::refresh()
{
    if (_errorMessage) {
        _errorText->setText(*_errorMessage);
        _stage->setCurrentIndex(0);
    } else {
        _stage->setCurrentIndex(_isInitialized ? 2 : 1);
    }
    const bool ready = _isInitialized && _cameraIndex.has_value();
    _take->setInteractionEnabled(ready && !_isCapturing);
    _take->setLoading(_isCapturing);
    _take->setLabel(_isCapturing ? QStringLiteral("Capturing...") : QStringLiteral("Take Photo"));
    _cancelButton->setInteractionEnabled(!_isCapturing);
}

} // namespace tolvik
