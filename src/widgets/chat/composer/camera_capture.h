#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class AppButton;

// One still frame from the computer's camera. The system one is Qt
// Multimedia's; tests give their own.
class StillCamera
{
public:
    virtual ~StillCamera() = default;
    // Throws with the error's text when no frame could be taken.
    [[nodiscard]] virtual QCoro::Task<QImage> capture() = 0;
    // Lets the camera go; safe to call more than once.
    virtual void release() = 0;
};

// The default camera through Qt Multimedia, or, in a build without it, one
// whose capture fails with "No camera is available.".
std::unique_ptr<StillCamera> makeSystemStillCamera();
// A camera whose capture always fails with "No camera is available.".
std::unique_ptr<StillCamera> makeMissingStillCamera();

// Writes `frame`, scaled to fit 640 × 480, as JPEG quality 85 to
// "camera_<ms>.jpg" in `folder`; the path, or empty when it could not be written.
QString writeCameraJpeg(const QImage& frame, const QString& folder, qint64 epochMs);

// The capture control shown in a dialog: "Take Photo" writes the frame to the
// temporary folder, lets the camera go and hands the file on; "Cancel" lets it
// go and cancels; each is told by a signal. A failure shows "Error: " and its
// text in a snack bar.
class CameraCapture : public QWidget
{
    Q_OBJECT

public:
    explicit CameraCapture(std::unique_ptr<StillCamera> camera, QWidget* parent = nullptr);
    ~CameraCapture() override;

    [[nodiscard]] QCoro::Task<void> takePicture();
    void cancel();
    bool isBusy() const { return _busy; }

Q_SIGNALS:
    void captured(const QString& file);
    void cancelled();

private:
    void setBusy(bool busy);

    std::unique_ptr<StillCamera> _camera;
    bool _busy = false;
    AppButton* _take = nullptr;
    AppButton* _cancelButton = nullptr;
};

} // namespace tolvik
