#include "widgets/media_viewer/image_crop_screen.h"

#include "core/theme/apple_typography.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {

namespace {

constexpr double kCropHandleDiameter = 28;

// The crop area: forwards the pointer to the screen and paints its model.
class ImageCropArea : public QWidget
{
public:
    explicit ImageCropArea(ImageCropScreen* screen) : QWidget(screen), _screen(screen)
    {
        setObjectName(QStringLiteral("imageCropArea"));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        _screen->layoutArea(QSizeF(size()));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        _screen->paintArea(painter, QSizeF(size()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            _screen->areaPressed(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            _screen->areaMoved(event->position());
    }
    void mouseReleaseEvent(QMouseEvent*) override { _screen->areaReleased(); }

private:
    ImageCropScreen* _screen;
};

QImage cropScreenDecode(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

void styleCropChip(QPushButton* chip, bool selected)
{
    chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-weight: 600; border: none;"
                                       " border-radius: 16px; padding: 8px 14px; margin: 0 6px; }")
                            .arg(selected ? QStringLiteral("white") : QStringLiteral("rgba(255,255,255,31)"),
                                 selected ? QStringLiteral("black") : QStringLiteral("white")));
}

} // namespace

const QList<ImageCropScreen::AspectChoice>& ImageCropScreen::aspectChoices()
{
    static const QList<AspectChoice> choices{{QStringLiteral("Free"), std::nullopt},
                                             {QStringLiteral("1:1"), 1.0},
                                             {QStringLiteral("4:5"), 0.8},
                                             {QStringLiteral("16:9"), 16.0 / 9.0}};
    return choices;
}

ImageCropScreen::ImageCropScreen(QString imagePath, QWidget* parent)
    : PictureResultScreen(parent), _imagePath(std::move(imagePath))
{
    setObjectName(QStringLiteral("imageCropScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _topBar = new QWidget(this);
    auto* topRow = new QHBoxLayout(_topBar);
    topRow->setContentsMargins(8, 6, 8, 6);
    auto* close = new QToolButton(_topBar);
    close->setObjectName(QStringLiteral("imageCropClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 20px; border: none; padding: 8px; }"));
    connect(close, &QToolButton::clicked, this, &ImageCropScreen::cancel);
    topRow->addWidget(close);
    topRow->addStretch(1);
    _done = new QPushButton(QStringLiteral("Done"), _topBar);
    _done->setObjectName(QStringLiteral("imageCropDone"));
    _done->setFlat(true);
    _done->setCursor(Qt::PointingHandCursor);
    _done->setStyleSheet(QStringLiteral("QPushButton { color: #34C759; font-size: %1px; font-weight: bold;"
                                        " border: none; padding: 8px; }")
                             .arg(AppleTypography::role(AppleTypography::regular(), 15).toFont().pixelSize()));
    connect(_done, &QPushButton::clicked, this, &ImageCropScreen::save);
    topRow->addWidget(_done);
    _spinner = new Spinner(20, Qt::white, _topBar);
    _spinner->setObjectName(QStringLiteral("imageCropSaving"));
    _spinner->hide();
    topRow->addWidget(_spinner);
    column->addWidget(_topBar);

    _area = new ImageCropArea(this);
    column->addWidget(_area, 1);
    _loading = new Spinner(32, Qt::white, _area);
    _loading->setObjectName(QStringLiteral("imageCropLoading"));

    _aspectBar = new QWidget(this);
    auto* chips = new QHBoxLayout(_aspectBar);
    chips->setContentsMargins(0, 12, 0, 12);
    chips->setSpacing(0);
    chips->addStretch(1);
    for (const AspectChoice& choice : aspectChoices()) {
        auto* chip = new QPushButton(choice.label, _aspectBar);
        chip->setObjectName(QStringLiteral("imageCropAspect"));
        chip->setCursor(Qt::PointingHandCursor);
        const std::optional<double> ratio = choice.ratio;
        connect(chip, &QPushButton::clicked, this, [this, ratio] { setAspect(ratio); });
        chips->addWidget(chip);
        _chips.append(chip);
    }
    chips->addStretch(1);
    column->addWidget(_aspectBar);
    // The bars keep their room while hidden, so the area does not move under the frame.
    for (QWidget* bar : {_topBar, _aspectBar}) {
        QSizePolicy policy = bar->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        bar->setSizePolicy(policy);
    }
    refresh();

    QPointer<ImageCropScreen> self(this);
    const QString path = _imagePath;
    spawn(
        [](QPointer<ImageCropScreen> screen, QString file) -> QCoro::Task<void> {
            QImage decoded;
            std::function<QImage()> decode = [file] { return cropScreenDecode(file); };
            try {
                decoded = co_await runOnPool(std::move(decode));
            } catch (...) {
                // Unreadable: no picture, like a failed decode.
                decoded = QImage();
            }
            if (screen && !screen->hasPicture())
                screen->takePicture(decoded);
        }(self, path),
        "crop decode");
}

ImageCropScreen::~ImageCropScreen() = default;

void ImageCropScreen::savingChanged()
{
    refresh();
}

void ImageCropScreen::takePicture(const QImage& decoded)
{
    _image = decoded;
    _failed = decoded.isNull();
    // The bars appear with the picture: the frame is seeded once the area has
    // the room they leave (its resize, or this later call when the size holds).
    refresh();
    QPointer<ImageCropScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->layoutArea(QSizeF(self->_area->size()));
    });
}

QCoro::Task<std::optional<QString>> ImageCropScreen::open(QWidget* window, QString imagePath)
{
    co_return co_await present(window, new ImageCropScreen(std::move(imagePath)));
}

void ImageCropScreen::refresh()
{
    const bool ready = hasPicture();
    // Until decoded only the ring shows; a picture that cannot be read keeps Close.
    _topBar->setVisible(ready || _failed);
    _done->setVisible(ready && !isSaving());
    _spinner->setVisible(isSaving());
    _aspectBar->setVisible(ready);
    _loading->setVisible(!ready && !_failed);
    _loading->move((_area->width() - _loading->width()) / 2, (_area->height() - _loading->height()) / 2);
    for (int i = 0; i < _chips.size(); ++i)
        styleCropChip(_chips[i], aspectChoices()[i].ratio == _aspect);
    _area->update();
}

void ImageCropScreen::layoutArea(QSizeF size)
{
    if (_loading)
        _loading->move(int(size.width() - _loading->width()) / 2, int(size.height() - _loading->height()) / 2);
    if (_image.isNull() || size.isEmpty() || !_area->isVisible())
        return;
    // The picture follows the area; the frame keeps its place once seeded.
    _imageRect = image_crop::fitImage(QSizeF(_image.size()), size);
    if (!_crop)
        _crop = image_crop::seedCrop(_imageRect, _aspect);
    _area->update();
}

void ImageCropScreen::setAspect(std::optional<double> ratio)
{
    _aspect = ratio;
    // Before the first layout the frame is seeded there, with this ratio.
    if (hasPicture() && !_imageRect.isEmpty())
        _crop = image_crop::seedCrop(_imageRect, _aspect);
    refresh();
}

void ImageCropScreen::dragBody(QPointF delta)
{
    if (!_crop)
        return;
    _crop = image_crop::dragBody(*_crop, delta, _imageRect);
    _area->update();
}

void ImageCropScreen::dragCorner(image_crop::Corner corner, QPointF delta)
{
    if (!_crop)
        return;
    _crop = image_crop::dragCorner(*_crop, corner, delta, _imageRect, _aspect);
    _area->update();
}

void ImageCropScreen::areaPressed(QPointF point)
{
    _lastPoint = point;
    _grip = Grip::none;
    if (!_crop)
        return;
    const QRectF frame = *_crop;
    const double reach = kCropHandleDiameter / 2;
    const QList<QPair<QPointF, Grip>> corners{{frame.topLeft(), Grip::topLeft},
                                             {frame.topRight(), Grip::topRight},
                                             {frame.bottomLeft(), Grip::bottomLeft},
                                             {frame.bottomRight(), Grip::bottomRight}};
    // Handles lie above the frame; the last one drawn is the one on top.
    for (qsizetype i = corners.size() - 1; i >= 0; --i) {
        if (QLineF(point, corners[i].first).length() <= reach) {
            _grip = corners[i].second;
            return;
        }
    }
    if (frame.contains(point))
        _grip = Grip::body;
}

void ImageCropScreen::areaMoved(QPointF point)
{
    const QPointF delta = point - _lastPoint;
    _lastPoint = point;
    switch (_grip) {
    case Grip::none:
        return;
    case Grip::body:
        dragBody(delta);
        return;
    case Grip::topLeft:
        dragCorner(image_crop::Corner::topLeft, delta);
        return;
    case Grip::topRight:
        dragCorner(image_crop::Corner::topRight, delta);
        return;
    case Grip::bottomLeft:
        dragCorner(image_crop::Corner::bottomLeft, delta);
        return;
    case Grip::bottomRight:
        dragCorner(image_crop::Corner::bottomRight, delta);
        return;
    }
}

void ImageCropScreen::areaReleased()
{
    _grip = Grip::none;
}

void ImageCropScreen::paintArea(QPainter& painter, QSizeF size) const
{
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
    if (_image.isNull()) {
        if (_failed) {
            painter.setPen(QColor(255, 255, 255, 153));
            painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter,
                             QStringLiteral("This picture could not be opened"));
        }
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(_imageRect, _image);
    if (!_crop)
        return;
    QPainterPath scrim;
    scrim.setFillRule(Qt::OddEvenFill);
    scrim.addRect(QRectF(QPointF(0, 0), size));
    scrim.addRect(*_crop);
    painter.fillPath(scrim, QColor(0, 0, 0, 140));
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*_crop);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const double radius = kCropHandleDiameter / 2;
    for (const QPointF& corner : {_crop->topLeft(), _crop->topRight(), _crop->bottomLeft(), _crop->bottomRight()})
        painter.drawEllipse(corner, radius, radius);
}

void ImageCropScreen::save()
{
    if (_image.isNull() || !_crop || isSaving() || hasFinished())
        return;
    const QImage cut = _image.copy(image_crop::pixelRegion(_image.size(), _imageRect, *_crop));
    saveResult(cut, QStringLiteral("cropped"), QStringLiteral("Could not crop: "));
}

} // namespace tolvik
