#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace tolvik {

class AppButton;
class AppSpinner;
class CameraCapturePreview;

// The computer's cameras, for one still photo: list them, open one by index, take frames of
// 640 × 480 pixels as red, green, blue bytes row after row, let it go. The system one is Qt
// Multimedia's; tests give their own.
class StillCamera
{
public:
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 480;

    virtual ~StillCamera() = default;
    // The cameras' names, in index order.
    virtual QStringList list() = 0;
    // Whether camera `index` opened.
    [[nodiscard]] virtual QCoro::Task<bool> open(int index) = 0;
    // The latest frame of the open camera; empty when it has none. Throws with the error's text.
    [[nodiscard]] virtual QCoro::Task<QByteArray> frame() = 0;
    // Lets the camera go; safe to call more than once.
    virtual void release() = 0;
};

// The cameras through Qt Multimedia, or, in a build without it, none at all.
std::unique_ptr<StillCamera> makeSystemStillCamera();
// A computer without a camera: the list is empty.
std::unique_ptr<StillCamera> makeMissingStillCamera();

// A 640 × 480 opaque picture of `rgb`: pixel n from bytes 3n..3n+2 while three remain and its
// row is inside the picture; further bytes are ignored, pixels without bytes stay black.
QImage cameraFrameImage(const QByteArray& rgb);
// Writes `frame` as JPEG quality 85 to "camera_<ms>.jpg" in `folder`; the path, or empty when it
// could not be written.
QString writeCameraJpeg(const QImage& frame, const QString& folder, qint64 epochMs);

// The dialog body that takes one photo: a header with "Take Photo" and a close control, the live
// preview on black (or the error, or a spinner while the camera opens), "Cancel" and the capture
// button. A photo is written to the temporary folder, the camera let go and the file told by
// `captured`; "Cancel" and the close control let it go and tell `cancelled`; going away (a
// click outside the dialog) lets it go and tells nothing.
class CameraCapture : public QWidget
{
    Q_OBJECT

public:
    explicit CameraCapture(std::unique_ptr<StillCamera> camera, QWidget* parent = nullptr);
    ~CameraCapture() override;

    // Lists and opens camera 0 and starts the preview; runs once, when first shown.
    [[nodiscard]] QCoro::Task<void> initializeCamera();
    [[nodiscard]] QCoro::Task<void> takePicture();
    void cancel();

    bool isInitialized() const { return _isInitialized; }
    bool isBusy() const { return _isCapturing; }
    std::optional<int> cameraIndex() const { return _cameraIndex; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    // The preview area's picture: the last frame, or null while the placeholder shows.
    QImage previewPicture() const;

Q_SIGNALS:
    void captured(const QString& file);
    void cancelled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startPreview();
    void previewTick();
    void releaseCamera();
    void refresh();

    std::unique_ptr<StillCamera> _camera;
    std::optional<int> _cameraIndex;
    bool _isInitialized = false;
    bool _isCapturing = false;
    bool _initStarted = false;
    bool _previewInFlight = false;
    std::optional<QString> _errorMessage;
    QTimer _previewTimer;

    QStackedLayout* _stage = nullptr;
    QLabel* _errorText = nullptr;
    CameraCapturePreview* _preview = nullptr;
    AppButton* _take = nullptr;
    AppButton* _cancelButton = nullptr;
};

} // namespace tolvik
