#include "widgets/calendar/calendar_card.h"

#include "core/calendar/scheduling_labels.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/availability_view.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/best_time_row.h"
#include "widgets/calendar/slot_cell.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {
namespace {

constexpr qint64 kCardMinuteMicros = 60'000'000;

ThemedLabel* cardText(const QString& text, double size, int weight, std::function<QColor()> color, QWidget* parent,
                      const char* name = "calendarCardText")
{
    TextStyle style = AppleTypography::captionStyle().withWeight(weight);
    style.size = size;
    auto* label = new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color), parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

ThemedLabel* cardNote(const QString& text, QWidget* parent)
{
    return cardText(text, 10, AppleTypography::regular(), [] { return currentTokens().ink(40); }, parent,
                    "calendarCardNote");
}

int cardMinuteOfDay(Instant at)
{
    const QTime time = toLocalDateTime(at).time();
    return time.hour() * 60 + time.minute();
}

QString cardDayKey(const AvailabilityDay& day)
{
    return day.date;
}

bool cardHoldsStart(const AvailabilityDay& day, Instant start)
{
    for (const AvailabilitySlot& slot : day.slots) {
        if (slot.start == start)
            return true;
    }
    return false;
}

// The legend's little square: the paint's fill with its own border colour, solid or dashed.
class CalendarLegendSwatch final : public QWidget
{
public:
    CalendarLegendSwatch(std::function<CalendarSlotPaint()> paint, QWidget* parent) : QWidget(parent), _paint(std::move(paint))
    {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        const CalendarSlotPaint paint = _paint();
        const double width = tokens.spacing.borderWidthThin;
        const double radius = tokens.spacing.inputBorderRadius * 0.6 / 2;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(paint.fill);
        painter.setPen(paint.dashed ? QPen(Qt::NoPen) : QPen(paint.border, width));
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
        if (paint.dashed)
            paintDashedRoundedRect(painter, QRectF(rect()), paint.border, width, radius);
    }

private:
    std::function<CalendarSlotPaint()> _paint;
};

// A day column's heading: the weekday in ink 90, the day of the month in ink 50.
class CalendarDayHeading final : public QWidget
{
public:
    CalendarDayHeading(QString weekday, int day, QWidget* parent) : QWidget(parent), _weekday(std::move(weekday)), _day(day)
    {
        setFixedHeight(14);
        setMinimumWidth(8);
        setAccessibleName(_weekday + QLatin1Char(' ') + QString::number(_day));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        TextStyle style = AppleTypography::captionStyle().withWeight(AppleTypography::semibold());
        style.size = 10;
        QFont bold = style.toFont();
        style.weight = AppleTypography::regular();
        QFont plain = style.toFont();
        const QString day = QLatin1Char(' ') + QString::number(_day);
        const double total = QFontMetricsF(bold).horizontalAdvance(_weekday) + QFontMetricsF(plain).horizontalAdvance(day);
        QPainter painter(this);
        painter.setClipRect(rect());
        double x = std::max(0.0, (width() - total) / 2);
        painter.setFont(bold);
        painter.setPen(tokens.ink(90));
        painter.drawText(QRectF(x, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, _weekday);
        x += QFontMetricsF(bold).horizontalAdvance(_weekday);
        painter.setFont(plain);
        painter.setPen(tokens.ink(50));
        painter.drawText(QRectF(x, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, day);
    }

private:
    QString _weekday;
    int _day;
};

// The loading placeholder: three rounded bars.
class CalendarLoadingBar final : public QWidget
{
public:
    explicit CalendarLoadingBar(QWidget* parent) : QWidget(parent) { setFixedHeight(48); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        const double radius = tokens.spacing.inputBorderRadius;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(5));
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

} // namespace

CalendarArrowButton::CalendarArrowButton(bool back, QWidget* parent) : AppInteraction(parent), _back(back)
{
    const QString text = back ? QStringLiteral("Previous week") : QStringLiteral("Next week");
    setObjectName(back ? QStringLiteral("calendarCardPrevious") : QStringLiteral("calendarCardNext"));
    setToolTip(text);
    setAccessibleName(text);
}

void CalendarArrowButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double width = tokens.spacing.borderWidthThin;
    const double radius = tokens.spacing.inputBorderRadius * 0.8;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.ink(15), width));
    painter.setBrush(state.hot() ? tokens.ink(5) : QColor(Qt::transparent));
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    // A 14-point chevron.
    const QPointF c = box.center();
    const double half = 3.5;
    QPainterPath chevron;
    const double dir = _back ? 1 : -1;
    chevron.moveTo(c.x() + dir * half / 2, c.y() - half);
    chevron.lineTo(c.x() - dir * half / 2, c.y());
    chevron.lineTo(c.x() + dir * half / 2, c.y() + half);
    QPen pen(tokens.ink(60), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

CalendarDayTab::CalendarDayTab(QString weekday, int dayNumber, bool everyoneFree, bool selected, QWidget* parent)
    : AppInteraction(parent)
    , _weekday(std::move(weekday))
    , _day(dayNumber)
    , _free(everyoneFree)
    , _selected(selected)
{
    setObjectName(QStringLiteral("calendarDayTab"));
    setTouchTarget(false);
    setFillWidth(true);
    setShrinkable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_weekday + QLatin1Char(' ') + QString::number(_day)
                      + (_free ? QStringLiteral(", has a time everyone is free") : QString()));
    setAccessibleDescription(selected ? QStringLiteral("button, selected") : QStringLiteral("button"));
}

void CalendarDayTab::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double width = tokens.spacing.borderWidthThin;
    const double radius = tokens.spacing.inputBorderRadius * 1.4;
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = _selected ? tokens.colors.label : tokens.ink(state.hot() ? 10 : 5);
    const QColor border = _selected ? tokens.colors.label : tokens.ink(10);
    QColor ink = _selected ? tokens.colors.systemBackground : tokens.ink(90);
    painter.setPen(QPen(border, width));
    painter.setBrush(fill);
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);

    TextStyle weekday = AppleTypography::captionStyle().withLineHeight(1);
    weekday.size = 10;
    TextStyle number = AppleTypography::headingStyle().withWeight(AppleTypography::semibold()).withLineHeight(1.1);
    const QFontMetricsF weekdayMetrics(weekday.toFont());
    const QFontMetricsF numberMetrics(number.toFont());
    const double total = weekdayMetrics.height() + 2 + numberMetrics.height() + 2 + 6;
    double y = box.top() + (box.height() - total) / 2;
    QColor faded = ink;
    faded.setAlphaF(ink.alphaF() * 0.8);
    painter.setFont(weekday.toFont());
    painter.setPen(faded);
    painter.drawText(QRectF(box.left(), y, box.width(), weekdayMetrics.height()), Qt::AlignCenter, _weekday);
    y += weekdayMetrics.height() + 2;
    painter.setFont(number.toFont());
    painter.setPen(ink);
    painter.drawText(QRectF(box.left(), y, box.width(), numberMetrics.height()), Qt::AlignCenter, QString::number(_day));
    y += numberMetrics.height() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(_free ? tokens.colors.success : tokens.ink(15));
    painter.drawEllipse(QRectF(box.center().x() - 3, y, 6, 6));
}

CalendarCard::CalendarCard(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("calendarCard"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    rebuild();
}

CalendarCard::~CalendarCard() = default;

void CalendarCard::setInputs(CalendarCardInputs inputs)
{
    if (_built && inputs == _inputs)
        return;
    _inputs = std::move(inputs);
    rebuild();
}

QList<SlotCell*> CalendarCard::cells() const
{
    return _body ? _body->findChildren<SlotCell*>() : QList<SlotCell*>();
}

QList<BestTimeRow*> CalendarCard::bestTimeRows() const
{
    return _body ? _body->findChildren<BestTimeRow*>() : QList<BestTimeRow*>();
}

QList<AppInteraction*> CalendarCard::slotPickers() const
{
    QList<AppInteraction*> out;
    for (BestTimeRow* row : bestTimeRows())
        out.append(row);
    for (SlotCell* cell : cells()) {
        if (cell->slot())
            out.append(cell);
    }
    return out;
}

QList<CalendarDayTab*> CalendarCard::dayTabs() const
{
    return _body ? _body->findChildren<CalendarDayTab*>() : QList<CalendarDayTab*>();
}

QStringList CalendarCard::texts() const
{
    QStringList out;
    if (!_body)
        return out;
    for (const ThemedLabel* label : _body->findChildren<ThemedLabel*>())
        out.append(label->text());
    return out;
}

QList<Instant> CalendarCard::workingStarts(const AvailabilityDay& day, int slotMinutes)
{
    QList<Instant> starts;
    const std::optional<Instant> from = day.workStart ? day.workStart
                                        : day.slots.isEmpty() ? std::nullopt
                                                              : std::optional<Instant>(day.slots.first().start);
    const std::optional<Instant> until = day.workEnd ? day.workEnd
                                         : day.slots.isEmpty() ? std::nullopt
                                                               : std::optional<Instant>(day.slots.last().end);
    if (!from || !until || slotMinutes <= 0)
        return starts;
    const qint64 step = qint64(slotMinutes) * kCardMinuteMicros;
    // A day is at most a few hundred steps; the bound keeps a hostile answer from looping long.
    for (Instant at = *from; at.plusMicros(step) <= *until && starts.size() < 2000; at = at.plusMicros(step))
        starts.append(at);
    return starts;
}

QString CalendarCard::slotSummary(const AvailabilityView& view, const AvailabilitySlot& slot)
{
    switch (view.stateOf(slot)) {
    case SlotState::open:
        return QStringLiteral("Everyone free");
    case SlotState::partlyOpen:
        return QStringLiteral("Busy: ") + joinNames(busyFirstNames(view, slot));
    case SlotState::organizerBusy: {
        const QStringList others = busyFirstNames(view, slot);
        if (others.isEmpty())
            return QStringLiteral("You are busy");
        return QStringLiteral("You are busy \u00b7 also ") + joinNames(others);
    }
    case SlotState::unknown:
        break;
    }
    return QStringLiteral("No calendar data for ") + unknownNames(view);
}

QString CalendarCard::phoneNote(const AvailabilityView& view, const AvailabilitySlot& slot)
{
    if (slot.past)
        return QStringLiteral("Past");
    switch (view.stateOf(slot)) {
    case SlotState::open:
        return QStringLiteral("Everyone free");
    case SlotState::partlyOpen:
        return busyFirstNames(view, slot).join(QStringLiteral(", ")) + QStringLiteral(" busy");
    case SlotState::organizerBusy:
        return QStringLiteral("You\u2019re busy");
    case SlotState::unknown:
        break;
    }
    return QStringLiteral("No calendar data");
}

QWidget* CalendarCard::retryLink(QWidget* parent)
{
    auto* link = new AppButton(QStringLiteral("Retry"), parent);
    link->setObjectName(QStringLiteral("calendarCardRetry"));
    link->setVariant(AppButtonVariant::link);
    link->setSize(AppButtonSize::xs);
    link->setTouchTarget(false);
    connect(link, &AppButton::tapped, this, &CalendarCard::retry);
    return link;
}

void CalendarCard::rebuild()
{
    _built = true;
    if (_body) {
        _column->removeWidget(_body);
        _body->hide();
        // Out of the tree at once: lookups and layouts see only the new body.
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    _body = new QWidget(this);
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _column->addWidget(_body);

    if (!_inputs.availability) {
        buildPlaceholder(column);
        _body->show();
        return;
    }
    const AvailabilityView view(*_inputs.availability, _inputs.knownNames, _inputs.removed);
    QList<const AvailabilityDay*> days;
    for (const AvailabilityDay& day : _inputs.availability->days) {
        if (day.working)
            days.append(&day);
    }
    if (_inputs.showBestTimes)
        buildBestTimes(column, view);
    if (_inputs.layout == CalendarCardLayout::week)
        buildWeekGrid(column, view, days);
    else
        buildDayPicker(column, view, days);
    const QList<AvailabilityPerson> unknown = view.unknownPeople();
    if (_inputs.layout == CalendarCardLayout::week)
        buildLegend(column, !unknown.isEmpty());
    for (const AvailabilityPerson& person : unknown) {
        const QString who = person.email && !person.email->isEmpty() ? *person.email
                                                                      : person.nameOr(_inputs.knownNames.value(person.key));
        column->addWidget(cardNote(who + QStringLiteral(" has no connected calendar, so their availability is unknown."), _body));
    }
    if (_inputs.error) {
        auto* line = new QWidget(_body);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(cardText(QStringLiteral("Couldn't refresh availability. Showing the last answer."), 10,
                                AppleTypography::regular(), [] { return currentTokens().colors.destructive; }, line,
                                "calendarCardError"));
        row->addWidget(retryLink(line));
        row->addStretch(1);
        column->addWidget(line);
    } else if (_inputs.refreshing) {
        column->addWidget(cardNote(QStringLiteral("Checking calendars\u2026"), _body));
    }
    _body->show();
}

void CalendarCard::buildPlaceholder(QVBoxLayout* column)
{
    if (!_inputs.error) {
        auto* bars = new QWidget(_body);
        bars->setObjectName(QStringLiteral("calendarCardLoading"));
        bars->setAccessibleName(QStringLiteral("Checking calendars"));
        auto* stack = new QVBoxLayout(bars);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        for (int i = 0; i < 3; ++i)
            stack->addWidget(new CalendarLoadingBar(bars));
        column->addWidget(bars);
        return;
    }
    auto* line = new QWidget(_body);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const TextStyle caption = AppleTypography::captionStyle();
    row->addWidget(cardText(QStringLiteral("Couldn't read everyone's calendars."), caption.size, caption.weight,
                            [] { return currentTokens().colors.destructive; }, line, "calendarCardError"));
    row->addWidget(retryLink(line));
    row->addStretch(1);
    column->addWidget(line);
}

void CalendarCard::buildBestTimes(QVBoxLayout* column, const AvailabilityView& view)
{
    auto* section = new QWidget(_body);
    section->setObjectName(QStringLiteral("calendarCardBestTimes"));
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    if (_inputs.bestTimesCaption) {
        const TextStyle caption = AppleTypography::captionStyle();
        stack->addWidget(cardText(*_inputs.bestTimesCaption, caption.size, AppleTypography::medium(),
                                  [] { return currentTokens().ink(50); }, section, "calendarCardCaption"));
    }
    const QList<AvailabilitySlot> best = view.best();
    if (best.isEmpty())
        stack->addWidget(cardNote(QStringLiteral("No time this week works for everyone yet."), section));
    for (const AvailabilitySlot& slot : best) {
        auto* row = new BestTimeRow(slot, bestTimeNote(view, slot), _inputs.selectedStart == slot.start,
                                    _inputs.pickEnabled, false, section);
        connect(row, &AppInteraction::tapped, this, [this, slot] { Q_EMIT picked(slot); });
        stack->addWidget(row);
    }
    column->addWidget(section);
}

void CalendarCard::buildRangeHeader(QBoxLayout* column, QWidget* parent, const QList<const AvailabilityDay*>& days)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(6);
    const QString range = days.isEmpty() ? QString() : rangeLabel(days.first()->calendarDate(), days.last()->calendarDate());
    row->addWidget(cardText(range, 13, AppleTypography::semibold(), [] { return currentTokens().ink(90); }, header,
                            "calendarCardRange"),
                   1);
    auto* back = new CalendarArrowButton(true, header);
    back->setInteractionEnabled(_inputs.canGoBack);
    connect(back, &AppInteraction::tapped, this, &CalendarCard::previousWeek);
    auto* forward = new CalendarArrowButton(false, header);
    forward->setInteractionEnabled(_inputs.canGoForward);
    connect(forward, &AppInteraction::tapped, this, &CalendarCard::nextWeek);
    row->addWidget(back);
    row->addWidget(forward);
    column->addWidget(header);
}

void CalendarCard::buildWeekGrid(QVBoxLayout* column, const AvailabilityView& view, const QList<const AvailabilityDay*>& days)
{
    auto* section = new QWidget(_body);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    column->addWidget(section);
    // The header lives in the section so the range and the grid stay together.
    buildRangeHeader(stack, section, days);
    if (days.isEmpty()) {
        stack->addWidget(cardNote(QStringLiteral("No working days in this range."), section));
        return;
    }
    const Availability& answer = view.availability();
    struct DayColumn
    {
        const AvailabilityDay* day;
        QMap<int, Instant> starts; // minute of the day -> working start
        QHash<int, const AvailabilitySlot*> slots;
    };
    QList<DayColumn> columns;
    QMap<int, Instant> rows;
    for (const AvailabilityDay* day : days) {
        DayColumn dayColumn{day, {}, {}};
        for (const Instant start : workingStarts(*day, answer.slotMinutes)) {
            const int minute = cardMinuteOfDay(start);
            dayColumn.starts.insert(minute, start);
            if (!rows.contains(minute))
                rows.insert(minute, start);
        }
        for (const AvailabilitySlot& slot : day->slots)
            dayColumn.slots.insert(cardMinuteOfDay(slot.start), &slot);
        columns.append(dayColumn);
    }
    const std::optional<Instant> spanStart = _inputs.selectedStart;
    const std::optional<Instant> spanEnd
        = spanStart ? std::optional<Instant>(spanStart->plusMicros(qint64(answer.durationMinutes) * kCardMinuteMicros))
                    : std::nullopt;
    const auto inSpan = [&](Instant at) { return spanStart && at >= *spanStart && at < *spanEnd; };

    auto* gridHolder = new QWidget(section);
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(3);
    grid->setColumnMinimumWidth(0, 40);
    auto* corner = new QWidget(gridHolder);
    corner->setFixedSize(40, 18);
    grid->addWidget(corner, 0, 0);
    for (int c = 0; c < columns.size(); ++c) {
        const QDate date = columns[c].day->calendarDate();
        auto* heading = new CalendarDayHeading(weekdayLabel(date), date.day(), gridHolder);
        heading->setContentsMargins(0, 0, 0, 4);
        grid->addWidget(heading, 0, c + 1, Qt::AlignTop);
        grid->setColumnStretch(c + 1, 1);
    }
    int r = 1;
    for (auto row = rows.constBegin(); row != rows.constEnd(); ++row, ++r) {
        const int minute = row.key();
        auto* label = cardText(minute % 60 == 0 ? formatDate(row.value(), QStringLiteral("j")) : QString(), 10,
                               AppleTypography::regular(), [] { return currentTokens().ink(40); }, gridHolder, "calendarCardHour");
        label->setWordWrap(false);
        label->setFixedSize(40, 24);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(label, r, 0);
        for (int c = 0; c < columns.size(); ++c) {
            const DayColumn& dayColumn = columns[c];
            const auto start = dayColumn.starts.constFind(minute);
            if (start == dayColumn.starts.constEnd()) {
                auto* blank = new QWidget(gridHolder);
                blank->setFixedHeight(24);
                grid->addWidget(blank, r, c + 1);
                continue;
            }
            auto* cell = new SlotCell(gridHolder);
            cell->setObjectName(QStringLiteral("slot-cell:") + dayColumn.day->date + QLatin1Char(':') + QString::number(minute));
            const AvailabilitySlot* slot = dayColumn.slots.value(minute);
            if (!slot) {
                // A meeting of this length starting here would end after working hours.
                const bool covers = spanStart && cardHoldsStart(*dayColumn.day, *spanStart) && inSpan(*start);
                cell->setTip(QStringLiteral("Too late for this length"));
                cell->setCell(CalendarSlotPaint::of(currentTokens(), std::nullopt, covers, !covers), QString(), QString(), 24,
                              std::nullopt, false);
                cell->setAccessibleName(QStringLiteral("Too late for this length"));
                grid->addWidget(cell, r, c + 1);
                continue;
            }
            const SlotState state = view.stateOf(*slot);
            const bool selected = inSpan(slot->start);
            QString text;
            if (spanStart && slot->start == *spanStart)
                text = shortClockLabel(slot->start);
            else if (!selected && state == SlotState::partlyOpen)
                text = QString::number(view.busyPeople(*slot).size()) + QStringLiteral(" busy");
            const QString summary = slot->past ? QStringLiteral("in the past") : slotSummary(view, *slot);
            cell->setTip(slot->past ? QStringLiteral("In the past") : summary);
            cell->setCell(CalendarSlotPaint::of(currentTokens(), state, selected, slot->past), text, QString(), 24,
                          std::nullopt, _inputs.pickEnabled && !slot->past);
            cell->setAccessibleName(dayMonthLabel(slot->start) + QLatin1Char(' ') + clockLabel(slot->start)
                                    + QStringLiteral(", ") + summary);
            cell->setSlot(*slot);
            const AvailabilitySlot picked = *slot;
            connect(cell, &AppInteraction::tapped, this, [this, picked] { Q_EMIT this->picked(picked); });
            grid->addWidget(cell, r, c + 1);
        }
    }
    stack->addWidget(gridHolder);
}

const AvailabilityDay* CalendarCard::dayFor(const AvailabilityView& view, const QList<const AvailabilityDay*>& days) const
{
    if (days.isEmpty())
        return nullptr;
    if (_pickedDay) {
        for (const AvailabilityDay* day : days) {
            if (cardDayKey(*day) == *_pickedDay)
                return day;
        }
    }
    if (_inputs.selectedStart) {
        for (const AvailabilityDay* day : days) {
            if (cardHoldsStart(*day, *_inputs.selectedStart))
                return day;
        }
    }
    const QList<AvailabilitySlot> best = view.best();
    if (!best.isEmpty()) {
        for (const AvailabilityDay* day : days) {
            if (cardHoldsStart(*day, best.first().start))
                return day;
        }
    }
    return days.first();
}

void CalendarCard::buildDayPicker(QVBoxLayout* column, const AvailabilityView& view, const QList<const AvailabilityDay*>& days)
{
    buildRangeHeader(column, _body, days);
    if (days.isEmpty()) {
        column->addWidget(cardNote(QStringLiteral("No working days in this range."), _body));
        return;
    }
    const AvailabilityDay* shown = dayFor(view, days);
    auto* section = new QWidget(_body);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    auto* tabs = new QHBoxLayout();
    tabs->setSpacing(6);
    for (const AvailabilityDay* day : days) {
        bool free = false;
        for (const AvailabilitySlot& slot : day->slots)
            free = free || (!slot.past && view.stateOf(slot) == SlotState::open);
        const QDate date = day->calendarDate();
        auto* tab = new CalendarDayTab(weekdayLabel(date), date.day(), free, day == shown, section);
        const QString key = cardDayKey(*day);
        connect(tab, &AppInteraction::tapped, this, [this, key] {
            _pickedDay = key;
            rebuild();
        });
        tabs->addWidget(tab, 1);
    }
    stack->addLayout(tabs);

    auto* slotsHolder = new QWidget(section);
    auto* grid = new QGridLayout(slotsHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    QHash<qint64, const AvailabilitySlot*> byStart;
    for (const AvailabilitySlot& slot : shown->slots)
        byStart.insert(slot.start.micros(), &slot);
    const double radius = currentTokens().spacing.inputBorderRadius;
    int index = 0;
    for (const Instant start : workingStarts(*shown, view.availability().slotMinutes)) {
        auto* cell = new SlotCell(slotsHolder);
        cell->setObjectName(QStringLiteral("slot-cell:") + shown->date + QLatin1Char(':') + QString::number(cardMinuteOfDay(start)));
        const AvailabilitySlot* slot = byStart.value(start.micros());
        const QString clock = clockLabel(start);
        if (!slot) {
            cell->setCell(CalendarSlotPaint::of(currentTokens(), std::nullopt, false, true), clock, QStringLiteral("Too long"),
                          52, radius, false);
            cell->setAccessibleName(clock + QStringLiteral(", too late for this length"));
        } else {
            const bool chosen = _inputs.selectedStart == slot->start;
            cell->setCell(CalendarSlotPaint::of(currentTokens(), view.stateOf(*slot), chosen, slot->past), clock,
                          chosen ? QStringLiteral("Selected") : phoneNote(view, *slot), 52, radius,
                          _inputs.pickEnabled && !slot->past);
            cell->setAccessibleName(clock + QStringLiteral(", ")
                                    + (slot->past ? QStringLiteral("in the past") : slotSummary(view, *slot)));
            cell->setSlot(*slot);
            const AvailabilitySlot picked = *slot;
            connect(cell, &AppInteraction::tapped, this, [this, picked] { Q_EMIT this->picked(picked); });
        }
        grid->addWidget(cell, index / 3, index % 3);
        ++index;
    }
    stack->addWidget(slotsHolder);
    column->addWidget(section);
}

void CalendarCard::buildLegend(QVBoxLayout* column, bool unknown)
{
    auto* legend = new QWidget(_body);
    legend->setObjectName(QStringLiteral("calendarCardLegend"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const auto item = [&](const QString& label, std::function<CalendarSlotPaint()> paint) {
        auto* entry = new QWidget(legend);
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new CalendarLegendSwatch(std::move(paint), entry));
        ThemedLabel* text = cardText(label, 10, AppleTypography::regular(), [] { return currentTokens().ink(50); }, entry,
                                     "calendarCardLegendItem");
        text->setWordWrap(false);
        line->addWidget(text);
        row->addWidget(entry);
    };
    item(QStringLiteral("Everyone free"), [] {
        CalendarSlotPaint paint = CalendarSlotPaint::of(currentTokens(), SlotState::open, false, false);
        paint.border = currentTokens().colors.success;
        return paint;
    });
    item(QStringLiteral("Some busy"), [] {
        CalendarSlotPaint paint = CalendarSlotPaint::of(currentTokens(), SlotState::partlyOpen, false, false);
        paint.border = currentTokens().colors.warning;
        return paint;
    });
    item(QStringLiteral("You're busy"), [] { return CalendarSlotPaint::of(currentTokens(), SlotState::organizerBusy, false, false); });
    if (unknown)
        item(QStringLiteral("Unknown"), [] { return CalendarSlotPaint::of(currentTokens(), SlotState::unknown, false, false); });
    row->addStretch(1);
    column->addWidget(legend);
}

} // namespace tolvik
