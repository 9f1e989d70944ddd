#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One country the phone-number fields offer.
struct Country
{
    QString code;     // ISO 3166-1 alpha-2, upper case
    QString name;     // English short name
    QString dialCode; // "+" and the calling code, some with "-" and an area code ("+1-684")
    QString flag;     // the two regional indicator symbols of `code`
    int maxDigits = 0; // digits of a national number at most

    bool operator==(const Country&) const = default;
};

// The 231 countries in alphabetical order of their English name.
const QList<Country>& countries();

// The first country whose code equals `code` exactly (case-sensitive).
std::optional<Country> countryByIso(const QString& code);

} // namespace tolvik
