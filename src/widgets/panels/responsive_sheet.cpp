#include "widgets/panels/responsive_sheet.h"

#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/sheet_grab_handle.h"
#include "widgets/ui/controls/app_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kResponsiveSheetCloseGlyph = 0xE1B2;

} // namespace

ResponsiveSheetFrame::ResponsiveSheetFrame(QWidget* content, bool sideSheet, bool closeButton, QWidget* parent)
    : QWidget(parent), _content(content), _side(sideSheet)
{
    setObjectName(QStringLiteral("responsiveSheet"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!_side)
        column->addWidget(new SheetGrabHandle);
    if (_content)
        column->addWidget(_content, 1);
    if (_side && closeButton) {
        _close = new AppIconButton(kResponsiveSheetCloseGlyph, QStringLiteral("Close"), this);
        _close->setObjectName(QStringLiteral("responsive-sheet-close"));
        _close->setBoxSize(32);
        _close->setIconSize(16);
        QPointer<ResponsiveSheetFrame> guard(this);
        connect(_close, &AppInteraction::tapped, this, [guard] {
            if (!guard)
                return;
            if (PanelRoute* route = PanelRoute::of(guard))
                route->requestDismiss();
        });
        _close->raise();
    }
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

int ResponsiveSheetFrame::heightForWidth(int width) const
{
    int height = _side ? 0 : SheetGrabHandle(nullptr).sizeHint().height();
    if (_content)
        height += _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
    return height;
}

void ResponsiveSheetFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_close) {
        const QSize size = _close->sizeHint();
        _close->setGeometry(width() - 12 - size.width(), 12, size.width(), size.height());
        _close->raise();
    }
}

void ResponsiveSheetFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor surface = ThemeController::instance().theme().colorScheme.surface;
    if (!_paintsSurface)
        return;
    if (_side) {
        painter.fillRect(rect(), surface);
        painter.fillRect(QRectF(0, 0, 1, height()), currentTokens().ink(InkStep::ink10));
        return;
    }
    const SheetCorners corners = sheetTopRadius();
    painter.setPen(Qt::NoPen);
    painter.setBrush(surface);
    painter.drawPath(appRoundedPath(QRectF(rect()), corners.topLeft, corners.topRight, corners.bottomRight,
                                    corners.bottomLeft));
}

PanelRoute* openResponsiveSheet(QWidget* context, const SheetBuilder& builder, const QString& title,
                                ResponsiveSheetOptions options)
{
    const bool side = options.leftSide || options.rightSideAlways || !rootUsesSheet(context);
    PanelRouteOptions routeOptions;
    routeOptions.sideSheetFromLeft = options.leftSide;
    routeOptions.sideSheetWidthFraction = options.widthFraction;
    routeOptions.title = title;
    routeOptions.presentation = side ? PanelPresentation::sideSheet : PanelPresentation::bottomSheet;
    routeOptions.sideSheetWidth = options.width.value_or(390);
    routeOptions.sheetMinFraction = 0.6;
    routeOptions.sheetMaxFraction = 0.92;
    PanelRoute* route = PanelRoute::open(context, nullptr, routeOptions);
    if (!route->isFinished()) {
        QWidget* content = builder ? builder(*route) : nullptr;
        auto* frame = new ResponsiveSheetFrame(content, side, options.closeButton);
        frame->setPaintsSurface(!options.leftSide);
        frame->setAccessibleName(title);
        route->setContent(frame);
    }
    return route;
}

} // namespace tolvik
