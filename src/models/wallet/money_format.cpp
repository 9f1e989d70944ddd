#include "models/wallet/money_format.h"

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

} // namespace tolvik
