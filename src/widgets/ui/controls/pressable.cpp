#include "widgets/ui/controls/pressable.h"

#include "widgets/ui/controls/app_foundations.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

Pressable::Pressable(QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("pressable"));
    setTouchTarget(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void Pressable::setContent(QWidget* content)
{
    if (_content)
        _content->deleteLater();
    _content = content;
    if (_content) {
        // Clicks land on the pressable, not the content.
        _content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(_content);
    }
    updateGeometry();
}

void Pressable::setPaint(PaintFn paint)
{
    _paint = std::move(paint);
    update();
}

QSize Pressable::contentSize() const
{
    return _content ? layout()->sizeHint() : QSize(0, 0);
}

QSize Pressable::minimumSizeHint() const
{
    QSize size = _content ? layout()->minimumSize() : QSize(0, 0);
    if (touchBoxApplies())
        size = size.expandedTo(QSize(kTouchTargetSize, kTouchTargetSize));
    return size;
}

void Pressable::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    if (_paint)
        _paint(painter, box, state);
}

void Pressable::showEvent(QShowEvent* event)
{
    AppInteraction::showEvent(event);
    if (!_autofocus || _autofocusDone)
        return;
    _autofocusDone = true;
    // After the first frame, and only if still here and enabled.
    QTimer::singleShot(0, this, [self = QPointer<Pressable>(this)] {
        if (self && self->isInteractive() && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tolvik
