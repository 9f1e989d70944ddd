#include "widgets/dashboard/focus_mode_mark.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvik {

namespace {

constexpr double kFocusMarkIcon = 14;

QFont focusMarkFont()
{
    return AppleTypography::captionStyle().withWeight(600).toFont();
}

} // namespace

FocusModeMark::FocusModeMark(FocusMode mode, QWidget* parent) : QWidget(parent), _mode(mode)
{
    setObjectName(QStringLiteral("focusModeMark"));
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

void FocusModeMark::setMode(FocusMode mode)
{
    if (mode == _mode)
        return;
    _mode = mode;
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize FocusModeMark::sizeHint() const
{
    const QFontMetricsF metrics(focusMarkFont());
    return {int(std::ceil(10 + kFocusMarkIcon + 4 + metrics.horizontalAdvance(text()) + 10)),
            int(std::ceil(std::max(kFocusMarkIcon, metrics.height()) + 8))};
}

void FocusModeMark::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = tokens.colors.mePrimary;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(accent, 0.10));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    paintAppGlyph(painter, QRectF(10, 0, kFocusMarkIcon, height()), focusModeIcon(_mode), kFocusMarkIcon, accent);
    painter.setFont(focusMarkFont());
    painter.setPen(accent);
    painter.drawText(QRectF(10 + kFocusMarkIcon + 4, 0, width() - kFocusMarkIcon - 14, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace tolvik
