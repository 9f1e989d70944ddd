#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace tolvik {

// The wording of AI usage and AI mode figures.

// "$" with 2 decimals from 0.01 up, 3 from 0.001, 4 above 0; "$0.00" for 0 or less.
QString aiUsageCost(double usd);
// "2.5M", "1.5K", or the count in full below 1,000.
QString aiUsageCount(qint64 count);
// "Rs " + rupees: 0 decimals from 100 up, else 2.
QString aiUsageApproxRupees(double inr);
// "chat_reply" -> "Chat reply".
QString aiUsageFeatureName(const QString& feature);
// "gemini" -> "Google Gemini"; an unknown id with its first letter raised.
QString aiUsageProviderName(const QString& provider);
// The provider's own colour; none for a provider without one.
std::optional<QColor> aiUsageProviderColor(const QString& provider);
// A breakdown row's model name: every known prefix and suffix rewritten, the
// identifier kept whole otherwise ("gemini-2.5-flash-lite" -> "Gemini 2.5 Flash-lite").
QString aiUsageModelName(const QString& model);

// A tier card's model name: the part after the last "/", with
// "-flash-lite" read as " Flash-Lite"; "—" when there is none.
QString aiModeModelName(const std::optional<QString>& model);
// "$1.25 · $10.00" (input · output per 1M tokens).
QString aiModePriceLine(double input, double output);
// "Gemini", "Claude", "GPT", "Fireworks", or the identifier itself.
QString aiModeProviderLabel(const QString& provider);
// "Heavy", "Moderate", "Low" and their descriptions.
QString aiModeTierLabel(const QString& tier);
QString aiModeTierDescription(const QString& tier);

// "2026-03-05" -> "Mar 5"; a text without exactly three "-" parts unchanged.
QString usageShortDate(const QString& day);

} // namespace tolvik
