#include "models/time_tracking/tracked_time_text.h"

#include "core/formatting/tracked_time_format.h"
#include "models/wallet/currency_theme.h"

#include <QLocale>

#include <cmath>

namespace tolvik {

QString formatMoney(double amount)
{
    const double rounded = roundTrackedCents(amount);
    const bool whole = rounded == std::floor(rounded);
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString number = locale.toString(rounded, 'f', whole ? 0 : 2);
    return CurrencyTheme::mark(QStringLiteral("credits")) + QLatin1Char(' ') + number;
}

QString formatRate(double ratePerHour)
{
    return formatMoney(ratePerHour) + QStringLiteral("/h");
}

QString formatPauseSummary(const TimeRun& run)
{
    const auto pauses = run.pauses();
    qint64 minutes = 0;
    for (const TimeRunPause& pause : pauses)
        minutes += pause.minutes;
    const auto count = static_cast<qint64>(pauses.size());
    return QStringLiteral("paused %1 · %2 %3")
        .arg(formatTrackedDuration(minutes))
        .arg(count)
        .arg(count == 1 ? QStringLiteral("pause") : QStringLiteral("pauses"));
}

std::optional<QString> pauseProblem(const TimeEntry& before, const TimeEntry& after, const MomentWriter& writeMoment,
                                    Instant start, Instant end, Instant now)
{
    if (!(start < end))
        return QStringLiteral("The pause has to end after it starts.");
    if (!(before.startedAt < start))
        return QStringLiteral("The pause has to start after ") + writeMoment(before.startedAt) + QLatin1Char('.');
    if (!after.endedAt) {
        if (end > now)
            return QStringLiteral("The pause can't end after now.");
    } else if (!(end < *after.endedAt)) {
        return QStringLiteral("The pause has to end before ") + writeMoment(*after.endedAt) + QLatin1Char('.');
    }
    if (end > now.plusMillis(60000))
        return QStringLiteral("A pause can't end in the future.");
    return std::nullopt;
}

} // namespace tolvik
