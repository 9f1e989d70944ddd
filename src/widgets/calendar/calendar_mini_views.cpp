#include "widgets/calendar/calendar_mini_views.h"

#include "core/theme/theme_controller.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tolvik {
namespace {

constexpr double kMiniMonthHeader = 32;
constexpr double kMiniMonthInitials = 20;

} // namespace

const QList<CalendarViewOption>& calendarViewOptions()
{
    static const QList<CalendarViewOption> options = [] {
        QList<CalendarViewOption> out;
        for (const CalendarViewMode mode : calendarViewModes())
            out.append({mode, calendarViewLabel(mode)});
        return out;
    }();
    return options;
}

CalendarViewPicker::CalendarViewPicker(QWidget* parent) : QWidget(parent), _picker(new OptionPicker(this))
{
    setObjectName(QStringLiteral("calendarViewPicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_picker);
    QList<PickerOption> options;
    for (const CalendarViewOption& option : calendarViewOptions())
        options.append(PickerOption{int(option.value), option.text});
    _picker->setOptions(options);
    _picker->setMenuWidth(224);
    _picker->setPlacement(MenuSide::bottom, MenuAlign::end);
    _picker->setValue(int(_mode));
    _picker->setOnChanged([this](const QVariant& value) { Q_EMIT picked(CalendarViewMode(value.toInt())); });
}

void CalendarViewPicker::setMode(CalendarViewMode mode)
{
    _mode = mode;
    _picker->setValue(int(mode));
}

CalendarMiniMonth::CalendarMiniMonth(QWidget* parent)
    : QWidget(parent), _previous(new AppButton(QString(), this)), _next(new AppButton(QString(), this))
{
    setObjectName(QStringLiteral("calendarMiniMonth"));
    // Its weeks are never squeezed under the rows after it: a short column scrolls instead.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    installCalendarCellsAccessibility();
    setCursor(Qt::PointingHandCursor);
    for (AppButton* button : {_previous, _next}) {
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::iconSm);
    }
    _previous->setIcon(0xE06E); // chevron left
    _next->setIcon(0xE06F);     // chevron right
    _previous->setTooltip(QStringLiteral("Previous month"));
    _next->setTooltip(QStringLiteral("Next month"));
    _previous->setAccessibleName(QStringLiteral("Previous month"));
    _next->setAccessibleName(QStringLiteral("Next month"));
    connect(_previous, &AppButton::tapped, this,
            [this] { Q_EMIT anchorPicked(stepAnchor(CalendarViewMode::month, _anchor, -1)); });
    connect(_next, &AppButton::tapped, this,
            [this] { Q_EMIT anchorPicked(stepAnchor(CalendarViewMode::month, _anchor, 1)); });
}

void CalendarMiniMonth::setDays(Instant anchor, Instant now)
{
    _anchor = anchor;
    _now = now;
    _days = visibleDays(CalendarViewMode::month, anchor);
    updateGeometry();
    update();
}

QString CalendarMiniMonth::title() const
{
    return formatDate(_anchor, QStringLiteral("MMMM y"));
}

QSize CalendarMiniMonth::sizeHint() const
{
    return {240, heightForWidth(240)};
}

int CalendarMiniMonth::heightForWidth(int width) const
{
    const qsizetype weeks = _days.isEmpty() ? 6 : (_days.size() + 6) / 7;
    return int(std::ceil(gridTop() + weeks * (width / 7.0 / 1.2)));
}

double CalendarMiniMonth::gridTop() const
{
    return kMiniMonthHeader + kMiniMonthInitials;
}

QList<CalendarAccessibleCell> CalendarMiniMonth::accessibleCells() const
{
    QList<CalendarAccessibleCell> cells;
    for (int i = 0; i < _days.size(); ++i) {
        const bool today = sameDay(_days[i], _now);
        cells.append({dayRect(i), calendarDayCellLabel(_days[i]) + (today ? QStringLiteral(", today") : QString()),
                      sameDay(_days[i], _anchor)});
    }
    return cells;
}

QRectF CalendarMiniMonth::dayRect(int index) const
{
    const double w = width() / 7.0;
    const double h = w / 1.2;
    return {(index % 7) * w, gridTop() + (index / 7) * h, w, h};
}

void CalendarMiniMonth::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize button = _next->sizeHint();
    _next->setGeometry(width() - button.width(), int((kMiniMonthHeader - button.height()) / 2), button.width(),
                       button.height());
    _previous->setGeometry(width() - 2 * button.width() - 2, _next->y(), button.width(), button.height());
}

void CalendarMiniMonth::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCalendarLine(painter, QRectF(4, 0, width() - 70, kMiniMonthHeader), title(), calendarFont(13, QFont::DemiBold),
                      tokens.color(ColorRole::TextPrimary));
    const double w = width() / 7.0;
    const QFont small = calendarFont(10, QFont::Normal);
    for (int i = 0; i < std::min<qsizetype>(7, _days.size()); ++i)
        paintCalendarLine(painter, QRectF(i * w, kMiniMonthHeader, w, kMiniMonthInitials),
                          formatDate(_days[i], QStringLiteral("EEEEE")), small, tokens.ink(InkStep::ink50), Qt::AlignCenter);
    const int month = toLocalDateTime(_anchor).date().month();
    const QFont number = calendarFont(11, QFont::Medium);
    for (int i = 0; i < _days.size(); ++i) {
        const QRectF cell = dayRect(i);
        const double edge = std::min(cell.width(), cell.height()) - 4;
        const QRectF mark(cell.center().x() - edge / 2, cell.center().y() - edge / 2, edge, edge);
        const bool today = sameDay(_days[i], _now);
        const bool anchorDay = sameDay(_days[i], _anchor);
        const bool inMonth = toLocalDateTime(_days[i]).date().month() == month;
        painter.setPen(Qt::NoPen);
        if (today) {
            painter.setBrush(tokens.colors.mePrimary);
            painter.drawEllipse(mark);
        } else if (anchorDay) {
            painter.setBrush(tokens.ink(InkStep::ink10));
            painter.drawEllipse(mark);
        }
        const QColor color = today     ? tokens.color(ColorRole::OnAccent)
                             : inMonth ? tokens.ink(InkStep::ink90)
                                       : tokens.ink(InkStep::ink35);
        paintCalendarLine(painter, cell, formatDate(_days[i], QStringLiteral("d")), number, color, Qt::AlignCenter);
    }
}

void CalendarMiniMonth::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < _days.size(); ++i)
        if (dayRect(i).contains(event->position())) {
            Q_EMIT anchorPicked(startOfDay(_days[i]));
            Q_EMIT navigated();
            return;
        }
}

CalendarWeekStrip::CalendarWeekStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarWeekStrip"));
    installCalendarCellsAccessibility();
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
}

void CalendarWeekStrip::setDays(Instant selected, Instant today)
{
    _selected = selected;
    _today = today;
    _days.clear();
    const Instant monday = startOfWeek(selected);
    for (int i = 0; i < 7; ++i)
        _days.append(addDays(monday, i));
    update();
}

QList<CalendarAccessibleCell> CalendarWeekStrip::accessibleCells() const
{
    QList<CalendarAccessibleCell> cells;
    for (int i = 0; i < _days.size(); ++i) {
        const bool today = sameDay(_days[i], _today);
        cells.append({cellRect(i), calendarDayCellLabel(_days[i]) + (today ? QStringLiteral(", today") : QString()),
                      sameDay(_days[i], _selected)});
    }
    return cells;
}

QRectF CalendarWeekStrip::cellRect(int index) const
{
    const double w = width() / 7.0;
    return {index * w + 2, 4, w - 4, std::max(44.0, height() - 9.0)};
}

void CalendarWeekStrip::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens.color(ColorRole::Border));
    for (int i = 0; i < _days.size(); ++i) {
        const QRectF cell = cellRect(i);
        const bool selected = sameDay(_days[i], _selected);
        const bool today = sameDay(_days[i], _today);
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(tokens.colors.mePrimary, 0.12));
            painter.drawRoundedRect(cell, tokens.radii.medium, tokens.radii.medium);
        }
        paintCalendarLine(painter, QRectF(cell.left(), cell.top() + 4, cell.width(), 16),
                          formatDate(_days[i], QStringLiteral("EEEEE")), calendarFont(11, QFont::Normal),
                          selected ? tokens.colors.mePrimary : tokens.ink(InkStep::ink50), Qt::AlignCenter);
        paintCalendarLine(painter, QRectF(cell.left(), cell.top() + 20, cell.width(), 20),
                          formatDate(_days[i], QStringLiteral("d")),
                          calendarFont(14, today ? QFont::DemiBold : QFont::Normal),
                          today ? tokens.colors.mePrimary : tokens.ink(InkStep::ink90), Qt::AlignCenter);
    }
}

void CalendarWeekStrip::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < _days.size(); ++i)
        if (cellRect(i).contains(event->position())) {
            Q_EMIT picked(_days[i]);
            return;
        }
}

} // namespace tolvik
