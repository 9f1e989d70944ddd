#include "widgets/wallet/week_controls.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/time/local_zone.h"
#include "utils/time/iso_time.h"
#include "utils/time/monday.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kWeekChevronLeft = 0xE06E;
constexpr char32_t kWeekChevronRight = 0xE06F;

QDate weekLocalDate(Instant at)
{
    return toLocalDateTime(at).date();
}

QString weekShortDate(const QDate& date)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(kMonths[date.month() - 1]) + QLatin1Char(' ') + QString::number(date.day());
}

QFont weekSmallFont()
{
    return AppleTypography::captionStyle().toFont();
}

QColor weekDimmed()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

QColor weekInk()
{
    return currentTokens().color(ColorRole::TextPrimary);
}

QFont weekBold(QFont font)
{
    font.setBold(true);
    return font;
}

// A filled dot of the breakdown.
class WeekDot final : public QWidget
{
public:
    explicit WeekDot(QColor color) : _color(color) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawEllipse(rect());
    }

private:
    QColor _color;
};

} // namespace

Instant WeekStepper::step(Instant week, int weeks)
{
    const QDate date = weekLocalDate(week).addDays(7 * weeks);
    return *instantFromDateTime(QDateTime(date, QTime(0, 0), localTimeZone()));
}

QString WeekStepper::label(Instant week, Instant now)
{
    if (!(week < mondayOf(now)))
        return QStringLiteral("This week");
    const QDate start = weekLocalDate(week);
    return weekShortDate(start) + QStringLiteral(" – ") + weekShortDate(start.addDays(6));
}

WeekStepper::WeekStepper(Instant week, Instant now, QWidget* parent) : QWidget(parent), _week(week)
{
    setObjectName(QStringLiteral("weekStepper"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    _previous = new AppIconButton(kWeekChevronLeft, QStringLiteral("Previous week"));
    _previous->setObjectName(QStringLiteral("weekPrevious"));
    row->addWidget(_previous);
    const QString text = label(week, now);
    _label = new ThemedLabel(text, [] { return weekBold(AppleTypography::bodyStyle().toFont()); }, weekInk);
    _label->setObjectName(QStringLiteral("weekLabel"));
    row->addWidget(_label);
    _next = new AppIconButton(kWeekChevronRight, QStringLiteral("Next week"));
    _next->setObjectName(QStringLiteral("weekNext"));
    _next->setInteractionEnabled(text != QLatin1String("This week"));
    row->addWidget(_next);
    row->addStretch(1);
    connect(_previous, &AppInteraction::tapped, this, [this] { Q_EMIT changed(step(_week, -1)); });
    connect(_next, &AppInteraction::tapped, this, [this] {
        if (_next->interactionEnabled())
            Q_EMIT changed(step(_week, 1));
    });
}

QString WeekStepper::labelText() const
{
    return _label->text();
}

WeekFigure::WeekFigure(const QString& label, const QString& value, std::optional<QString> sub, bool alignEnd,
                       QWidget* parent)
    : QWidget(parent), _label(label), _value(value), _sub(std::move(sub))
{
    setObjectName(QStringLiteral("weekFigure"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const Qt::Alignment align = alignEnd ? Qt::AlignRight : Qt::AlignLeft;
    auto* caption = new ThemedLabel(label, weekSmallFont, weekDimmed);
    caption->setAlignment(align);
    column->addWidget(caption);
    auto* figure = new TabularFigureLabel;
    figure->setText(value);
    figure->setFont(weekBold(AppleTypography::bodyStyle().toFont()));
    QPalette palette = figure->palette();
    palette.setColor(QPalette::WindowText, weekInk());
    figure->setPalette(palette);
    figure->setAlignment(align);
    column->addWidget(figure);
    if (_sub) {
        auto* second = new ThemedLabel(*_sub, weekSmallFont, weekDimmed);
        second->setAlignment(align);
        column->addWidget(second);
    }
}

WeekBreakdown::WeekBreakdown(const QString& title, std::vector<WeekBreakdownRow> rows, QWidget* parent)
    : QWidget(parent), _rows(std::move(rows))
{
    setObjectName(QStringLiteral("weekBreakdown"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ThemedLabel(title, [] { return weekBold(AppleTypography::bodySmStyle().toFont()); }, weekInk));
    for (const WeekBreakdownRow& r : _rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        if (r.color)
            line->addWidget(new WeekDot(*r.color), 0, Qt::AlignVCenter);
        auto* label = new ThemedLabel(r.label, [] { return AppleTypography::bodySmStyle().toFont(); }, weekInk);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        auto* minutes = new TabularFigureLabel;
        minutes->setText(formatTrackedDuration(r.minutes));
        minutes->setFont(AppleTypography::bodySmStyle().toFont());
        QPalette palette = minutes->palette();
        palette.setColor(QPalette::WindowText, weekDimmed());
        minutes->setPalette(palette);
        line->addWidget(minutes);
        column->addLayout(line);
    }
}

} // namespace tolvik
