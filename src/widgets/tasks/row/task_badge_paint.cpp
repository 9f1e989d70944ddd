#include "widgets/tasks/row/task_badge_paint.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_fonts.h"

#include <QEvent>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace tolvik {

QFont taskBadgeIconFont(double size)
{
    ThemeFonts::ensureLoaded();
    QFont font(ThemeFonts::iconFamily());
    font.setPixelSize(std::max(1, qRound(size)));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QFont taskBadgeTextFont(int weight, double size, double letterSpacing)
{
    TextStyle style = AppleTypography::role(weight, size);
    style.letterSpacing = letterSpacing;
    return style.toFont();
}

QString taskBadgeGlyphText(char32_t codePoint)
{
    const char32_t cp[] = {codePoint};
    return QString::fromUcs4(cp, 1);
}

QString taskBadgePlainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

bool isTaskBadgeThemeEvent(const QEvent* event)
{
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
}

void paintTaskBadgeGlyph(QPainter& painter, const QRectF& box, const QFont& font, const QString& glyph,
                         const QColor& color, double degrees)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.translate(box.center());
    if (degrees != 0)
        painter.rotate(degrees);
    const double w = box.width();
    const double h = box.height();
    painter.drawText(QRectF(-w / 2.0, -h / 2.0, w, h), Qt::AlignCenter, glyph);
    painter.restore();
}

} // namespace tolvik
