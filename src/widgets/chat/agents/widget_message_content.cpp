#include "widgets/chat/agents/widget_message_content.h"

#include <QEvent>
#include <QObject>

#include <algorithm>

namespace tolvik {

class WidgetMessageContent::Watcher final : public QObject
{
public:
    explicit Watcher(WidgetMessageContent* owner) : _owner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A child shown, hidden or re-worded changes the height the row needs.
        if (event->type() == QEvent::LayoutRequest && watched == _owner->_widget && _owner->_width > 0) {
            const QSize before = _owner->_size;
            _owner->layout(_owner->_width);
            if (_owner->_size != before)
                _owner->notifySizeChanged();
        }
        return false;
    }

private:
    WidgetMessageContent* _owner;
};

WidgetMessageContent::WidgetMessageContent(std::unique_ptr<MessageContentView> above, QWidget* widget, int gap)
    : _above(std::move(above)), _widget(widget), _watcher(std::make_unique<Watcher>(this)), _gap(gap)
{
    if (_above)
        adopt(*_above);
    if (_widget)
        _widget->installEventFilter(_watcher.get());
}

void WidgetMessageContent::heldPartResized()
{
    if (_width > 0)
        layout(_width);
    notifySizeChanged();
}

WidgetMessageContent::~WidgetMessageContent()
{
    if (_widget) {
        _widget->removeEventFilter(_watcher.get());
        if (!_widget->parent())
            delete _widget;
    }
}

QSize WidgetMessageContent::layout(int width)
{
    _width = width;
    QSize aboveSize;
    if (_above)
        aboveSize = _above->layout(width);
    int y = aboveSize.height();
    QSize childSize;
    if (_widget) {
        if (y > 0)
            y += _gap;
        // Wrapping content takes the width it is given; fixed content keeps its own.
        const int room = std::max(1, std::min(width, _widget->maximumWidth()));
        const int natural =
            std::max({_widget->sizeHint().width(), _widget->minimumSizeHint().width(), _widget->minimumWidth()});
        const int w = _widget->hasHeightForWidth() ? room : std::clamp(natural, 1, room);
        const int h = _widget->hasHeightForWidth() ? _widget->heightForWidth(w) : _widget->sizeHint().height();
        childSize = QSize(w, std::max(0, h));
    }
    _childRect = QRect(QPoint(0, y), childSize);
    _size = QSize(std::max(aboveSize.width(), childSize.width()), y + childSize.height());
    return _size;
}

void WidgetMessageContent::paint(QPainter& painter, QPoint origin) const
{
    if (_above)
        _above->paint(painter, origin);
}

ContentPointerResult WidgetMessageContent::mouseMove(QPoint local)
{
    return _above ? _above->mouseMove(local) : ContentPointerResult{};
}

ContentPointerResult WidgetMessageContent::mousePress(QPoint local, Qt::MouseButton button)
{
    return _above ? _above->mousePress(local, button) : ContentPointerResult{};
}

ContentPointerResult WidgetMessageContent::mouseRelease(QPoint local, Qt::MouseButton button)
{
    return _above ? _above->mouseRelease(local, button) : ContentPointerResult{};
}

void WidgetMessageContent::mouseLeave()
{
    if (_above)
        _above->mouseLeave();
}

QString WidgetMessageContent::accessibleText() const
{
    QString text = _above ? _above->accessibleText() : QString();
    if (_widget && !_widget->accessibleName().isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + _widget->accessibleName();
    return text;
}

} // namespace tolvik
