#include "widgets/wallet/week_day_bars.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/time/local_zone.h"

#include <QAccessible>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kWeekValueLines = 2;
constexpr int kWeekGap = 4;

QDate weekBarsLocalDate(Instant instant)
{
    return QDateTime::fromMSecsSinceEpoch(instant.millis(), localTimeZone()).date();
}

QFont weekBarsCaptionFont()
{
    return AppleTypography::captionStyle().toFont();
}

} // namespace

WeekDayBars::WeekDayBars(std::vector<WeekDay> days, double barAreaHeight, std::optional<Instant> selected,
                         bool selectable, QWidget* parent)
    : QWidget(parent), _days(std::move(days)), _barAreaHeight(barAreaHeight), _selected(selected),
      _selectable(selectable)
{
    setObjectName(QStringLiteral("weekDayBars"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    rebuild();
}

void WeekDayBars::setDays(std::vector<WeekDay> days, std::optional<Instant> selected)
{
    _days = std::move(days);
    _selected = selected;
    rebuild();
}

double WeekDayBars::barFraction(qint64 minutes, qint64 scale)
{
    const double fraction = double(std::max<qint64>(minutes, 0)) / double(std::max<qint64>(scale, 1));
    return std::clamp(fraction, 0.04, 1.0);
}

qint64 WeekDayBars::scaleOf(const std::vector<WeekDay>& days)
{
    qint64 scale = 1;
    for (const WeekDay& day : days)
        scale = std::max(scale, day.minutes);
    return scale;
}

bool WeekDayBars::sameDay(Instant a, Instant b)
{
    return weekBarsLocalDate(a) == weekBarsLocalDate(b);
}

void WeekDayBars::rebuild()
{
    for (WeekDayColumn* column : std::as_const(_columns)) {
        column->hide();
        column->deleteLater();
    }
    _columns.clear();
    const qint64 scale = scaleOf(_days);
    for (const WeekDay& day : _days) {
        const bool chosen = _selectable && _selected && sameDay(*_selected, day.date);
        WeekDayColumn::Tone tone = WeekDayColumn::Tone::readOnly;
        if (day.minutes < 1)
            tone = WeekDayColumn::Tone::stub;
        else if (_selectable)
            tone = chosen ? WeekDayColumn::Tone::selected : WeekDayColumn::Tone::other;
        auto* column = new WeekDayColumn(day, barFraction(day.minutes, scale) * _barAreaHeight, _barAreaHeight, tone,
                                         _selectable, this);
        if (chosen)
            column->setAccessibleDescription(QStringLiteral("Selected"));
        if (_selectable) {
            const Instant date = day.date;
            connect(column, &WeekDayColumn::tapped, this, [this, date] { Q_EMIT daySelected(date); });
        }
        layout()->addWidget(column);
        _columns.append(column);
    }
}

WeekDayColumn::WeekDayColumn(WeekDay day, double barHeight, double barAreaHeight, Tone tone, bool selectable,
                             QWidget* parent)
    : QWidget(parent), _day(std::move(day)), _barHeight(barHeight), _barAreaHeight(barAreaHeight), _tone(tone),
      _selectable(selectable)
{
    setObjectName(QStringLiteral("weekDayColumn"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_selectable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    setAccessibleName(weekdayText() + QStringLiteral(" ") + valueText());
    repaintOnThemeChange(this);
}

QString WeekDayColumn::valueText() const
{
    return _day.minutes < 1 ? QStringLiteral("—") : formatTrackedDuration(_day.minutes);
}

QString WeekDayColumn::weekdayText() const
{
    static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const int weekday = weekBarsLocalDate(_day.date).dayOfWeek(); // 1 = Monday
    return weekday >= 1 && weekday <= 7 ? QString::fromLatin1(names[weekday - 1]) : QString();
}

QColor WeekDayColumn::barColor() const
{
    const AppTokens& tokens = currentTokens();
    QColor primary = AppleColors::getPrimary(tokens.brightness);
    switch (_tone) {
    case Tone::stub:
        return tokens.isDark() ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20);
    case Tone::readOnly:
        primary.setAlphaF(0.5f);
        return primary;
    case Tone::selected:
        return primary;
    case Tone::other:
        primary.setAlphaF(0.4f);
        return primary;
    }
    return primary;
}

QSize WeekDayColumn::sizeHint() const
{
    const QFontMetrics metrics(weekBarsCaptionFont());
    const int text = metrics.lineSpacing();
    return {36, text * kWeekValueLines + kWeekGap + int(std::ceil(_barAreaHeight)) + kWeekGap + text};
}

QSize WeekDayColumn::minimumSizeHint() const
{
    return {24, sizeHint().height()};
}

void WeekDayColumn::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = weekBarsCaptionFont();
    const QFontMetrics metrics(font);
    const int line = metrics.lineSpacing();
    painter.setFont(font);

    const double areaTop = line * kWeekValueLines + kWeekGap;
    const double barTop = areaTop + (_barAreaHeight - _barHeight);
    const double barWidth = std::min<double>(width() - 8, 28);
    const QRectF bar((width() - barWidth) / 2, barTop, barWidth, _barHeight);

    // The figure sits right above its bar.
    painter.setPen(tokens.ink(_tone == Tone::stub ? 30 : 60));
    const QRectF valueBox(0, barTop - kWeekGap - line * kWeekValueLines, width(), line * kWeekValueLines);
    painter.drawText(valueBox, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, valueText());

    const double radius = std::min(4.0, std::min(bar.width(), bar.height()) / 2);
    QPainterPath path;
    path.moveTo(bar.left(), bar.bottom());
    path.lineTo(bar.left(), bar.top() + radius);
    path.quadTo(bar.left(), bar.top(), bar.left() + radius, bar.top());
    path.lineTo(bar.right() - radius, bar.top());
    path.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + radius);
    path.lineTo(bar.right(), bar.bottom());
    path.closeSubpath();
    painter.fillPath(path, barColor());

    painter.setPen(tokens.ink(_tone == Tone::selected ? 90 : 50));
    painter.drawText(QRectF(0, areaTop + _barAreaHeight + kWeekGap, width(), line), Qt::AlignHCenter | Qt::AlignTop,
                     weekdayText());
    if (hasFocus() && _selectable) {
        painter.setPen(QPen(AppleColors::getPrimary(tokens.brightness), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

void WeekDayColumn::mouseReleaseEvent(QMouseEvent* event)
{
    if (_selectable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void WeekDayColumn::keyPressEvent(QKeyEvent* event)
{
    if (_selectable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvik
