#include "widgets/chat/transcript/message_content_widget.h"

#include "widgets/chat/transcript/message_content_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tolvik {

MessageContentWidget::MessageContentWidget(std::unique_ptr<MessageContentView> part, MessageContentHost* rowHost,
                                           QWidget* parent)
    : QWidget(parent), _part(std::move(part)), _rowHost(rowHost)
{
    setObjectName(QStringLiteral("message-content-widget"));
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _part->setHost(this);
    setAccessibleName(_part->accessibleText());
}

MessageContentWidget::~MessageContentWidget()
{
    _part->setHost(nullptr);
}

int MessageContentWidget::heightForWidth(int width) const
{
    return _part->layout(std::max(1, width)).height();
}

QSize MessageContentWidget::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void MessageContentWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    _part->paint(p, QPoint(0, 0));
}

void MessageContentWidget::resizeEvent(QResizeEvent*)
{
    _part->layout(std::max(1, width()));
}

void MessageContentWidget::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(_part->mouseMove(event->position().toPoint()).cursor);
}

void MessageContentWidget::mousePressEvent(QMouseEvent* event)
{
    _part->mousePress(event->position().toPoint(), event->button());
}

void MessageContentWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The part may run a link that rebuilds the owner: nothing after.
    _part->mouseRelease(event->position().toPoint(), event->button());
}

void MessageContentWidget::leaveEvent(QEvent* event)
{
    _part->mouseLeave();
    QWidget::leaveEvent(event);
}

void MessageContentWidget::contentSizeChanged()
{
    // Expanded or collapsed, or a lock arrived: the layout above asks the new height.
    _part->layout(std::max(1, width()));
    setAccessibleName(_part->accessibleText());
    updateGeometry();
    update();
}

void MessageContentWidget::contentExpandedChanged(bool expanded)
{
    if (_rowHost)
        _rowHost->contentExpandedChanged(expanded);
}

} // namespace tolvik
