#pragma once

#include "core/media/image_crop_rules.h"

#include "widgets/media_viewer/picture_result_screen.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;
class QPushButton;

namespace tolvik {

class Spinner;

// The full-window crop of one local picture: a movable, resizable frame over
// the fitted picture with Free, 1:1, 4:5 and 16:9, and Done writing the
// region at full resolution as a new PNG ("cropped_<ms>.png") among the
// temporary files. The source is never changed.
class ImageCropScreen : public PictureResultScreen
{
public:
    struct AspectChoice
    {
        QString label;
        std::optional<double> ratio;
    };
    static const QList<AspectChoice>& aspectChoices();

    explicit ImageCropScreen(QString imagePath, QWidget* parent = nullptr);
    ~ImageCropScreen() override;

    // Opens the screen over `window`: the cropped picture's path, none when
    // closed without cropping.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> open(QWidget* window, QString imagePath);

    bool hasPicture() const { return !_image.isNull(); }
    // The picture could not be read or decoded.
    bool failedToLoad() const { return _failed; }
    std::optional<double> aspect() const { return _aspect; }
    QRectF imageRect() const { return _imageRect; }
    std::optional<QRectF> crop() const { return _crop; }
    QWidget* cropArea() const { return _area; }

    // The decoded picture (a null one: unreadable); fixture screens hand it over directly.
    void takePicture(const QImage& decoded);
    void setAspect(std::optional<double> ratio);
    void dragBody(QPointF delta);
    void dragCorner(image_crop::Corner corner, QPointF delta);
    // Lays the picture out in a crop area of `size` (seeding the frame once).
    void layoutArea(QSizeF size);
    // Writes the region and closes with its path; ignored while saving or
    // before the picture is decoded.
    void save();

    // Crop area input (the area forwards its pointer here).
    void areaPressed(QPointF point);
    void areaMoved(QPointF point);
    void areaReleased();
    void paintArea(QPainter& painter, QSizeF size) const;

protected:
    void savingChanged() override;

private:
    void refresh();

    enum class Grip { none, body, topLeft, topRight, bottomLeft, bottomRight };

    QString _imagePath;
    QImage _image;
    bool _failed = false;
    std::optional<double> _aspect;
    QRectF _imageRect;
    std::optional<QRectF> _crop;
    Grip _grip = Grip::none;
    QPointF _lastPoint;
    QWidget* _area = nullptr;
    QWidget* _topBar = nullptr;
    QWidget* _aspectBar = nullptr;
    QPushButton* _done = nullptr;
    Spinner* _spinner = nullptr;
    Spinner* _loading = nullptr;
    QList<QPushButton*> _chips;
};

} // namespace tolvik
