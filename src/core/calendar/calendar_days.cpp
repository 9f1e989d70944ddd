#include "core/calendar/calendar_days.h"

#include "utils/format/locale_format.h"
#include "utils/time/monday.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>

#include <array>

namespace tolvik {
namespace {

struct CalendarViewInfo
{
    const char* key;
    const char* label;
    const char* name;
};

constexpr std::array<CalendarViewInfo, 5> kCalendarViewInfo{{
    {"day", "Day", "day"},
    {"four_day", "4 days", "fourDays"},
    {"week", "Week", "week"},
    {"month", "Month", "month"},
    {"agenda", "Agenda", "agenda"},
}};

constexpr std::array<const char*, 7> kCalendarLayerKeys{"meetings", "just_you",   "sent_to_you", "calls",
                                                        "recordings", "due",      "tracked"};

Instant calendarDaysFrom(const QDate& date, const QTime& time)
{
    const QDateTime local(date, time, localTimeZone());
    return instantFromDateTime(local).value_or(Instant());
}

} // namespace

QString calendarViewKey(CalendarViewMode mode)
{
    return QLatin1String(kCalendarViewInfo[std::size_t(mode)].key);
}

QString calendarViewLabel(CalendarViewMode mode)
{
    return QLatin1String(kCalendarViewInfo[std::size_t(mode)].label);
}

QString calendarViewName(CalendarViewMode mode)
{
    return QLatin1String(kCalendarViewInfo[std::size_t(mode)].name);
}

const QList<CalendarViewMode>& calendarViewModes()
{
    static const QList<CalendarViewMode> modes{CalendarViewMode::day, CalendarViewMode::fourDays,
                                               CalendarViewMode::week, CalendarViewMode::month,
                                               CalendarViewMode::agenda};
    return modes;
}

std::optional<CalendarViewMode> calendarViewFromKey(const Json& value)
{
    const std::optional<QString> text = JsonRead::text(value);
    if (!text)
        return std::nullopt;
    for (CalendarViewMode mode : calendarViewModes()) {
        if (calendarViewKey(mode) == *text)
            return mode;
    }
    return std::nullopt;
}

CalendarViewMode savedCalendarView(const Json& stored, bool phone)
{
    const Json* member = JsonRead::field(stored, phone ? "phone" : "wide");
    const std::optional<CalendarViewMode> mode = member ? calendarViewFromKey(*member) : std::nullopt;
    return mode.value_or(phone ? CalendarViewMode::agenda : CalendarViewMode::week);
}

Json withCalendarView(const Json& stored, CalendarViewMode mode, bool phone)
{
    Json copy = stored.is_object() ? stored : Json::object();
    copy[phone ? "phone" : "wide"] = calendarViewKey(mode).toStdString();
    return copy;
}

QString calendarLayerKey(CalendarLayer layer)
{
    return QLatin1String(kCalendarLayerKeys[std::size_t(layer)]);
}

const QList<CalendarLayer>& calendarLayers()
{
    static const QList<CalendarLayer> layers{CalendarLayer::meetings,  CalendarLayer::justYou,
                                             CalendarLayer::sentToYou, CalendarLayer::calls,
                                             CalendarLayer::recordings, CalendarLayer::due,
                                             CalendarLayer::tracked};
    return layers;
}

QMap<CalendarLayer, bool> layersFrom(const Json& stored)
{
    QMap<CalendarLayer, bool> shown;
    for (CalendarLayer layer : calendarLayers()) {
        const std::optional<bool> value = JsonRead::boolean(stored, calendarLayerKey(layer).toStdString());
        shown.insert(layer, value.value_or(layer != CalendarLayer::tracked));
    }
    return shown;
}

Instant startOfDay(Instant instant)
{
    return calendarDaysFrom(toLocalDateTime(instant).date(), QTime(0, 0));
}

Instant addDays(Instant instant, int days)
{
    const QDateTime local = toLocalDateTime(instant);
    const QTime time = local.time();
    return calendarDaysFrom(local.date().addDays(days), QTime(time.hour(), time.minute(), time.second()));
}

Instant startOfWeek(Instant instant)
{
    return mondayOf(instant);
}

bool sameDay(Instant a, Instant b)
{
    return toLocalDateTime(a).date() == toLocalDateTime(b).date();
}

QString dayKey(Instant instant)
{
    const QDate date = toLocalDateTime(instant).date();
    const int year = date.year();
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // Written by hand: views ask for thousands of these a frame, and a format string is parsed
    // anew on every call.
    const int month = date.month();
    const int day = date.day();
    const QChar digits[10] = {QChar(u'0' + year / 1000), QChar(u'0' + year / 100 % 10), QChar(u'0' + year / 10 % 10),
                              QChar(u'0' + year % 10),   QChar(u'-'),                  QChar(u'0' + month / 10),
                              QChar(u'0' + month % 10),  QChar(u'-'),                  QChar(u'0' + day / 10),
                              QChar(u'0' + day % 10)};
    return QString(digits, 10);
}

Instant stepAnchor(CalendarViewMode mode, Instant anchor, int steps)
{
    switch (mode) {
    case CalendarViewMode::day: return addDays(anchor, steps);
    case CalendarViewMode::fourDays: return addDays(anchor, 4 * steps);
    case CalendarViewMode::week: return addDays(anchor, 7 * steps);
    case CalendarViewMode::agenda: return addDays(anchor, 14 * steps);
    case CalendarViewMode::month: {
        const QDate date = toLocalDateTime(anchor).date();
        return calendarDaysFrom(QDate(date.year(), date.month(), 1).addMonths(steps), QTime(0, 0));
    }
    }
    return anchor;
}

QList<Instant> visibleDays(CalendarViewMode mode, Instant anchor)
{
    QList<Instant> days;
    const auto run = [&days](Instant first, int count) {
        for (int i = 0; i < count; ++i)
            days.append(addDays(first, i));
    };
    switch (mode) {
    case CalendarViewMode::day: run(startOfDay(anchor), 1); break;
    case CalendarViewMode::fourDays: run(startOfDay(anchor), 4); break;
    case CalendarViewMode::week: run(startOfWeek(anchor), 7); break;
    case CalendarViewMode::agenda: run(startOfDay(anchor), 14); break;
    case CalendarViewMode::month: {
        const QDate date = toLocalDateTime(anchor).date();
        const Instant first = startOfWeek(calendarDaysFrom(QDate(date.year(), date.month(), 1), QTime(0, 0)));
        const Instant lastDay = calendarDaysFrom(QDate(date.year(), date.month(), date.daysInMonth()), QTime(0, 0));
        const Instant stop = addDays(startOfWeek(lastDay), 7);
        for (Instant day = first; day < stop; day = addDays(day, 1))
            days.append(day);
        break;
    }
    }
    return days;
}

CalendarSpan visibleRange(CalendarViewMode mode, Instant anchor)
{
    const QList<Instant> days = visibleDays(mode, anchor);
    return {days.first(), addDays(days.last(), 1)};
}

QString viewTitle(CalendarViewMode mode, Instant anchor)
{
    switch (mode) {
    case CalendarViewMode::day: return formatDate(anchor, QStringLiteral("EEEE d MMM y"));
    case CalendarViewMode::month: return formatDate(anchor, QStringLiteral("MMMM y"));
    case CalendarViewMode::agenda: return QStringLiteral("From ") + formatDate(anchor, QStringLiteral("d MMM"));
    case CalendarViewMode::fourDays:
    case CalendarViewMode::week: break;
    }
    const QList<Instant> days = visibleDays(mode, anchor);
    const Instant first = days.first();
    const Instant last = days.last();
    const QString dash = QStringLiteral(" \u2013 ");
    const QString tail = QLatin1Char(' ') + formatDate(last, QStringLiteral("MMM")) + QLatin1Char(' ')
        + formatDate(last, QStringLiteral("y"));
    // Only the months are compared: across a new year only the last year shows.
    if (toLocalDateTime(first).date().month() == toLocalDateTime(last).date().month())
        return formatDate(first, QStringLiteral("d")) + dash + formatDate(last, QStringLiteral("d")) + tail;
    return formatDate(first, QStringLiteral("d")) + QLatin1Char(' ') + formatDate(first, QStringLiteral("MMM")) + dash
        + formatDate(last, QStringLiteral("d")) + tail;
}

} // namespace tolvik
