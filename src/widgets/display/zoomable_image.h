#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>

namespace tolvik {

class SwipeDownToDismiss;

// A full-window image that zooms (Ctrl + wheel, pinch) between minScale and
// maxScale, pans while zoomed, and is dismissed by a swipe down only while
// not zoomed (scale at most 1.05).
class ZoomableDismissibleImage : public QWidget
{
    Q_OBJECT

public:
    ZoomableDismissibleImage(const QImage& image, std::function<void()> onDismiss, double minScale, double maxScale,
                             bool dismissible, QWidget* parent = nullptr);

    static constexpr double kZoomedAbove = 1.05;

    double scale() const { return _scale; }
    // Clamped to minScale..maxScale.
    void setScale(double scale);
    bool isZoomed() const { return _zoomed; }
    QPointF panOffset() const { return _pan; }
    // Moves the image while zoomed; nothing otherwise.
    void panBy(QPointF delta);
    SwipeDownToDismiss* swipe() const { return _swipe; }

Q_SIGNALS:
    void zoomedChanged(bool zoomed);

private:
    friend class ZoomableImageView;
    void updateZoomed();

    QImage _image;
    double _minScale;
    double _maxScale;
    bool _dismissible;
    double _scale = 1;
    bool _zoomed = false;
    QPointF _pan;
    SwipeDownToDismiss* _swipe = nullptr;
    QWidget* _view = nullptr;
};

} // namespace tolvik
