#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The colours a workspace token may be given from, in the order offered.
const QStringList& tokenPalette();

// A key's slug: the key without its first "gov:".
QString tokenSlugOf(const QString& tokenKey);

// The key a name suggests: lower-cased, each run of characters other than a-z, 0-9, "_" and "-"
// made one "-", dashes trimmed from both ends, at most 32 characters. It may still fail the key
// rule (empty, one character, a leading "_").
QString suggestedTokenSlug(const QString& name);

// Whether the trimmed slug is a key: a lower-case letter or digit, then 1 to 31 of a-z, 0-9,
// "_" or "-".
bool isTokenSlug(const QString& slug);

// What keeps the token's fields from being saved, the first rule that applies; none when they may be.
std::optional<QString> tokenSettingsProblem(const QString& name, const QString& symbol, const QString& slug);

} // namespace tolvik
