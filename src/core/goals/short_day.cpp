#include "core/goals/short_day.h"

#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDate>
#include <QRegularExpression>

#include <array>

namespace tolvik {
namespace {

constexpr std::array<const char*, 12> kShortDayMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

QString shortDay(const QString& text)
{
    int year = 0, month = 0, day = 0;
    static const QRegularExpression datePattern(QRegularExpression::anchoredPattern(QStringLiteral("(\\d{4})-(\\d{1,2})-(\\d{1,2})")));
    const QRegularExpressionMatch m = datePattern.match(text.trimmed());
    if (m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if (const auto instant = parseIsoLenient(text.trimmed())) {
        const QDate d = toLocalDateTime(*instant).date();
        year = d.year();
        month = d.month();
        day = d.day();
    } else {
        return text;
    }
    if (year == 0 || day == 0 || month < 1 || month > 12)
        return text;
    QString out = QString::fromLatin1(kShortDayMonths[month - 1]) + QLatin1Char(' ') + QString::number(day);
    const int thisYear = toLocalDateTime(Clock::instance().now()).date().year();
    if (year != thisYear)
        out += QStringLiteral(", ") + QString::number(year);
    return out;
}

} // namespace tolvik
