#include "widgets/panels/resizable_sheet.h"

#include "widgets/panels/sheet_grab_handle.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

// The drag strip: the grab handle at its top centre, the up-down cursor.
class ResizableSheetStrip : public QWidget
{
public:
    explicit ResizableSheetStrip(ResizableSheet* sheet) : QWidget(sheet), _sheet(sheet)
    {
        setObjectName(QStringLiteral("sheet-resize-handle"));
        setAccessibleName(QStringLiteral("Resize sheet"));
        setCursor(Qt::SizeVerCursor);
        setFixedHeight(ResizableSheet::kStripHeight);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new SheetGrabHandle, 0, Qt::AlignTop | Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        _lastY = event->globalPosition().y();
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const double y = event->globalPosition().y();
        _sheet->dragBy(y - _lastY);
        _lastY = y;
    }
    void mouseReleaseEvent(QMouseEvent*) override { _sheet->endDrag(); }

private:
    ResizableSheet* _sheet;
    double _lastY = 0;
};

} // namespace

ResizableSheet::ResizableSheet(QWidget* child, std::function<void()> onDismiss, double maxHeight,
                               std::optional<double> initialHeight, QWidget* parent)
    : QWidget(parent), _child(child), _onDismiss(std::move(onDismiss)), _maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("resizableSheet"));
    if (initialHeight)
        _height = std::min(*initialHeight, _maxHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _strip = new ResizableSheetStrip(this);
    column->addWidget(_strip);
    if (_child)
        column->addWidget(_child, 1);
    applyHeight();
}

QSize ResizableSheet::sizeHint() const
{
    if (_height)
        return {QWidget::sizeHint().width(), int(std::max<double>(*_height, kStripHeight))};
    const int natural = QWidget::sizeHint().height();
    return {QWidget::sizeHint().width(), int(std::min<double>(natural, _maxHeight))};
}

void ResizableSheet::dragBy(double deltaY)
{
    const double base = _height.value_or(isVisible() ? height() : 0);
    _height = std::clamp(base - deltaY, 0.0, _maxHeight);
    applyHeight();
}

void ResizableSheet::endDrag()
{
    if (_height && *_height < kDismissBelow && _onDismiss)
        _onDismiss();
}

void ResizableSheet::applyHeight()
{
    if (_height) {
        setFixedHeight(int(std::max<double>(*_height, kStripHeight)));
    } else {
        setMinimumHeight(0);
        setMaximumHeight(int(_maxHeight));
    }
    updateGeometry();
}

} // namespace tolvik
