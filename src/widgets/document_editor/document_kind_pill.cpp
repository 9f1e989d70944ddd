#include "widgets/document_editor/document_kind_pill.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {
constexpr int kKindPillIcon = 12;
constexpr int kKindPillPadding = 8;
constexpr int kKindPillGap = 4;
} // namespace

DocumentKindPill::DocumentKindPill(char32_t icon, const QString& label, QWidget* parent)
    : QWidget(parent), _icon(icon), _label(label)
{
    setObjectName(QStringLiteral("documentKindPill"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

QFont DocumentKindPill::labelFont() const
{
    return AppleTypography::role(AppleTypography::semibold(), AppFontSizes::caption()).toFont();
}

QSize DocumentKindPill::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    return {kKindPillPadding * 2 + kKindPillIcon + kKindPillGap + metrics.horizontalAdvance(_label), metrics.height() + 6};
}

void DocumentKindPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // The primary colour on a light tint of it.
    const QColor ink = tokens.color(ColorRole::Accent);
    QColor tint = ink;
    tint.setAlphaF(0.12);
    painter.fillPath(path, tint);
    const QRectF iconBox(kKindPillPadding, (height() - kKindPillIcon) / 2.0, kKindPillIcon, kKindPillIcon);
    paintAppGlyph(painter, iconBox, _icon, kKindPillIcon, ink);
    painter.setFont(labelFont());
    painter.setPen(ink);
    painter.drawText(QRectF(iconBox.right() + kKindPillGap, 0, width() - iconBox.right() - kKindPillGap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, _label);
}

} // namespace tolvik
