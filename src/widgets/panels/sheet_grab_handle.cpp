#include "widgets/panels/sheet_grab_handle.h"

#include "core/theme/theme_controller.h"

#include <QPainter>

namespace tolvik {

SheetGrabHandle::SheetGrabHandle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sheetGrabHandle"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

QSize SheetGrabHandle::sizeHint() const
{
    return {kBarWidth, kMarginTop + kBarHeight + kMarginBottom};
}

QRectF SheetGrabHandle::barRect() const
{
    return {(width() - kBarWidth) / 2.0, double(kMarginTop), double(kBarWidth), double(kBarHeight)};
}

void SheetGrabHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTokens().ink(InkStep::ink15));
    painter.drawRoundedRect(barRect(), 4, 4);
}

} // namespace tolvik
