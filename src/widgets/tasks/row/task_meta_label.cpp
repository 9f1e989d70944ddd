#include "widgets/tasks/row/task_meta_label.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_badge_paint.h"
#include "widgets/tasks/row/task_badge_painter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace tolvik {

namespace {

constexpr double kMetaLabelIconSize = 12;
constexpr int kMetaLabelGap = 4;

} // namespace

TaskMetaLabel::TaskMetaLabel(char32_t glyph, const QString& text, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent),
      _glyph(glyph),
      _iconFont(taskBadgeIconFont(kMetaLabelIconSize)),
      _textFont(taskBadgeTextFont(AppleTypography::regular(), 12))
{
    setObjectName(QStringLiteral("taskMetaLabel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setContent(glyph, text, color);
}

void TaskMetaLabel::setContent(char32_t glyph, const QString& text, std::optional<QColor> color)
{
    _glyph = glyph;
    _glyphText = taskBadgeGlyphText(glyph);
    _text = text;
    _color = color;
    _textWidth = QFontMetrics(_textFont).horizontalAdvance(_text);
    setAccessibleName(_text);
    updateGeometry();
    update();
}

QColor TaskMetaLabel::effectiveColor() const
{
    return _color.value_or(currentTokens().ink(InkStep::ink30));
}

QSize TaskMetaLabel::sizeHint() const
{
    const int height = std::max(static_cast<int>(kMetaLabelIconSize), QFontMetrics(_textFont).height());
    return {static_cast<int>(kMetaLabelIconSize) + kMetaLabelGap + _textWidth, height};
}

void TaskMetaLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (isTaskBadgeThemeEvent(event))
        update();
}

void TaskMetaLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintTaskMetaLabel(painter, QRectF(rect()), _iconFont, _glyphText, _textFont, _text, effectiveColor());
}

TaskSubtaskCount::TaskSubtaskCount(qint64 done, qint64 total, QWidget* parent)
    : TaskMetaLabel(kGlyph, QString(), std::nullopt, parent), _done(done), _total(total)
{
    setObjectName(QStringLiteral("taskSubtaskCount"));
    setCounts(done, total);
}

void TaskSubtaskCount::setCounts(qint64 done, qint64 total)
{
    _done = done;
    _total = total;
    // Ink 30, followed through theme changes: no fixed colour.
    setContent(kGlyph, QString::number(done) + QLatin1Char('/') + QString::number(total));
    const QString tip = QString::number(done) + QStringLiteral(" of ") + QString::number(total) +
                        QStringLiteral(" subtasks done");
    setToolTip(tip);
    setAccessibleName(tip);
}

} // namespace tolvik
