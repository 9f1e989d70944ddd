#include "widgets/calls/call_side_panel.h"

#include "core/calls/call_badges.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/text/display_names.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_controls.h"
#include "widgets/layout/column_surface.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/sheet_grab_handle.h"
#include "widgets/people/avatar_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {

CallSidePanel::CallSidePanel(QString title, QWidget* content, bool showHeader, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _content(content), _handle(new SheetGrabHandle(this)),
      _withHeader(showHeader)
{
    setObjectName(QStringLiteral("callSidePanel"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Presses, releases and wheels over the panel never fall through to the stage.
    setAttribute(Qt::WA_NoMousePropagation);
    setAccessibleName(_title);
    _handle->setObjectName(QStringLiteral("callSidePanelHandle"));
    _handle->hide();
    if (_content)
        _content->setParent(this);
    if (_withHeader) {
        _close = new CallControlButton(0xE1B2, CallControlTone::off, QStringLiteral("Close ") + _title.toLower(), 32,
                                       16, this);
        _close->setObjectName(QStringLiteral("callSidePanelClose"));
        connect(_close, &AppInteraction::tapped, this, &CallSidePanel::closeRequested);
    }
    place();
}

void CallSidePanel::setActions(const QList<QWidget*>& actions)
{
    for (QWidget* old : std::as_const(_actions))
        if (!actions.contains(old))
            delete old;
    _actions = actions;
    for (QWidget* action : std::as_const(_actions)) {
        action->setParent(this);
        action->setVisible(_withHeader);
    }
    place();
}

QRect CallSidePanel::sheetGeometry(const QRect& area)
{
    const int height = std::min(area.height(), static_cast<int>(std::floor(area.height() * kSheetHeightShare)));
    return {area.left(), area.bottom() + 1 - height, area.width(), height};
}

void CallSidePanel::setCovering(bool covering)
{
    if (_covering == covering)
        return;
    _covering = covering;
    _handle->setVisible(covering);
    place();
    update();
}

void CallSidePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CallSidePanel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void CallSidePanel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void CallSidePanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

QPainterPath CallSidePanel::shape() const
{
    QPainterPath path;
    if (!_covering) {
        path.addRect(rect());
        return path;
    }
    const double r = sheetTopRadius().topLeft;
    // Rounded on top only: the bottom corners run past the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
    return path.intersected([this] {
        QPainterPath box;
        box.addRect(rect());
        return box;
    }());
}

void CallSidePanel::place()
{
    int top = 0;
    if (_covering) {
        const QSize handle = _handle->sizeHint();
        _handle->setGeometry(0, 0, width(), handle.height());
        top = handle.height();
    }
    _headerTop = top;
    int right = width() - 12;
    if (_close) {
        const QSize size = _close->sizeHint();
        _close->setGeometry(right - size.width(), top + (kHeaderHeight - size.height()) / 2, size.width(),
                            size.height());
        right -= size.width();
    }
    if (_withHeader) {
        for (auto it = _actions.crbegin(); it != _actions.crend(); ++it) {
            const QSize size = (*it)->sizeHint().expandedTo((*it)->minimumSize());
            right -= kActionGap + size.width();
            (*it)->setGeometry(right, top + (kHeaderHeight - size.height()) / 2, size.width(), size.height());
        }
        top += kHeaderHeight;
    }
    _titleRight = right;
    if (_content)
        _content->setGeometry(0, top, width(), std::max(0, height() - top));
    // The sheet's rounded top clips what it holds.
    if (_covering)
        setMask(QRegion(shape().toFillPolygon().toPolygon()));
    else
        clearMask();
}

void CallSidePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const double windowWidth = window() ? window()->width() : width();
    painter.fillPath(shape(), columnSurfaceColor(windowWidth));
    const double thin = tokens.spacing.borderWidthThin;
    painter.setPen(QPen(tokens.ink(8), thin));
    if (!_covering)
        painter.drawLine(QPointF(thin / 2, 0), QPointF(thin / 2, height()));
    else
        painter.drawPath(shape());
    if (_withHeader) {
        QFont font = panelTitleFont();
        painter.setFont(font);
        painter.setPen(panelTitleColor());
        const QRectF titleBox(16, _headerTop, std::max(0, _titleRight - 16 - 8), kHeaderHeight);
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(_title, Qt::ElideRight, static_cast<int>(titleBox.width())));
    }
}

} // namespace tolvik
