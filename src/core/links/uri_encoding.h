#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik {

// Percent-decoding that refuses what a browser's decodeURIComponent refuses:
// a "%" without two hex digits after it, or bytes that are not UTF-8.
// With `plusIsSpace` a "+" reads as a space (query components).
std::optional<QString> strictPercentDecode(QStringView text, bool plusIsSpace = false);

// One query component: like encodeRouteId, with a space written "+".
QString encodeQueryComponent(const QString& value);

// "a=1&b=2" read into its decoded pairs; a later key wins, pieces without a
// key are skipped. Nothing when any piece cannot be decoded.
std::optional<QHash<QString, QString>> parseQueryString(QStringView query);

} // namespace tolvik
