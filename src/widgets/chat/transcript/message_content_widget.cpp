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
    _laidOutWidth = std::max(1, width);
    return _part->layout(_laidOutWidth).height();
}

void MessageContentWidget::layOutAtOwnWidth()
{
    const int own = std::max(1, width());
    if (_laidOutWidth == own)
        return;
    _laidOutWidth = own;
    _part->layout(own);
}

QSize MessageContentWidget::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

void MessageContentWidget::paintEvent(QPaintEvent*)
{
    layOutAtOwnWidth();
    QPainter p(this);
    _part->paint(p, QPoint(0, 0));
}

void MessageContentWidget::resizeEvent(QResizeEvent*)
{
    _laidOutWidth = 0;
    layOutAtOwnWidth();
}

void MessageContentWidget::mouseMoveEvent(QMouseEvent* event)
{
    layOutAtOwnWidth();
    setCursor(_part->mouseMove(event->position().toPoint()).cursor);
}

void MessageContentWidget::mousePressEvent(QMouseEvent* event)
{
    layOutAtOwnWidth();
    _part->mousePress(event->position().toPoint(), event->button());
}

void MessageContentWidget::mouseReleaseEvent(QMouseEvent* event)
{
    layOutAtOwnWidth();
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
    _laidOutWidth = 0;
    layOutAtOwnWidth();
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
