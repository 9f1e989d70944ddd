#include "widgets/display/amount_text.h"

#include <QLocale>

#include <cmath>

namespace tolvik {

QString amountFieldText(std::optional<double> amount)
{
    if (!amount || !std::isfinite(*amount))
        return {};
    if (std::trunc(*amount) == *amount && std::fabs(*amount) < 1e15)
        return QString::number(static_cast<qint64>(*amount));
    return QString::number(*amount, 'g', QLocale::FloatingPointShortest);
}

QString formatInr(double amount, InrSmallAmounts small)
{
    static const QString kRupee = QStringLiteral("\u20B9");
    if (!std::isfinite(amount))
        return kRupee + QString::number(amount);
    const double size = std::fabs(amount);
    if (size > 0 && size < 10) {
        if (small == InrSmallAmounts::twoDecimals)
            return kRupee + QString::number(amount, 'f', 2);
        QString text = QString::number(amount, 'f', 3);
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return kRupee + text;
    }
    const qint64 whole = std::llround(amount);
    QString digits = QString::number(whole < 0 ? -whole : whole);
    // Indian grouping: the last three digits, then groups of two.
    QString grouped;
    if (digits.size() <= 3) {
        grouped = digits;
    } else {
        grouped = digits.right(3);
        QString head = digits.left(digits.size() - 3);
        while (head.size() > 2) {
            grouped.prepend(head.right(2) + QLatin1Char(','));
            head.chop(2);
        }
        grouped.prepend(head + QLatin1Char(','));
    }
    return kRupee + (whole < 0 ? QStringLiteral("-") : QString()) + grouped;
}

} // namespace tolvik
