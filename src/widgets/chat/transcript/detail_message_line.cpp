#include "widgets/chat/transcript/detail_message_line.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace tolvik {
namespace detail_line_detail {

constexpr int kInsetX = 8;
constexpr int kInsetY = 4;
constexpr int kChevron = 16;

TextStyle detailLineLabelStyle()
{
    return AppleTypography::createTextTheme(currentTokens().brightness).labelMedium;
}

} // namespace detail_line_detail

DetailMessageLine::DetailMessageLine(QString content, bool expanded, QWidget* parent)
    : QWidget(parent), _content(std::move(content)), _expanded(expanded)
{
    setObjectName(QStringLiteral("detail-message-line"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    syncAccessibility();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

QString DetailMessageLine::previewOf(const QString& content)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : content.split(breaks)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

void DetailMessageLine::setExpanded(bool expanded)
{
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    syncAccessibility();
    update();
}

QString DetailMessageLine::shownPreview() const
{
    return _expanded ? QString() : previewOf(_content);
}

void DetailMessageLine::syncAccessibility()
{
    // One button for readers; the texts inside are not read on their own.
    setAccessibleName(_expanded ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
    setAccessibleDescription(QString());
}

QSize DetailMessageLine::sizeHint() const
{
    const QFontMetricsF metrics(detail_line_detail::detailLineLabelStyle().withWeight(600).toFont());
    const int line = std::max(detail_line_detail::kChevron, int(std::ceil(metrics.height())));
    return {240, line + 2 * detail_line_detail::kInsetY};
}

void DetailMessageLine::paintEvent(QPaintEvent*)
{
    using namespace detail_line_detail;
    const AppTokens& tokens = currentTokens();
    const QColor colour = tokens.colors.secondaryLabel;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        const double radius = AppRadii(tokens).radiusMd();
        p.setPen(QPen(tokens.ink(20), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    const QRectF inner = QRectF(rect()).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    const QRectF chevron(inner.left(), inner.center().y() - kChevron / 2.0, kChevron, kChevron);
    paintAppGlyph(p, chevron, glyphs::kChevronDown, kChevron, colour, _expanded ? 0 : -90);

    const QFont label = detailLineLabelStyle().withWeight(600).toFont();
    const QString details = QStringLiteral("Details");
    const QFontMetricsF labelMetrics(label);
    double x = chevron.right() + 6;
    const double labelWidth = labelMetrics.horizontalAdvance(details);
    p.setFont(label);
    p.setPen(colour);
    p.drawText(QRectF(x, inner.top(), labelWidth + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, details);
    x += labelWidth + 8;

    const QString preview = shownPreview();
    if (preview.isEmpty() || x >= inner.right())
        return;
    const QFont previewFont = detailLineLabelStyle().toFont();
    const QFontMetricsF previewMetrics(previewFont);
    p.setFont(previewFont);
    p.drawText(QRectF(x, inner.top(), inner.right() - x, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
               previewMetrics.elidedText(preview, Qt::ElideRight, inner.right() - x));
}

void DetailMessageLine::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    Q_EMIT toggled();
}

void DetailMessageLine::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT toggled();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvik
