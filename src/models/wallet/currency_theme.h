#pragma once

#include "core/theme/brightness.h"
#include "models/wallet/governance_token.h"

#include <QColor>

#include <QList>
#include <QMap>
#include <QString>

namespace tolvik {

// A currency's short symbol and display name.
struct CurrencyDisplay
{
    QString symbol;
    QString name;
    bool operator==(const CurrencyDisplay&) const = default;
};

// A currency's glyph (a Lucide code point) and colour at one brightness.
struct CurrencyLook
{
    char32_t icon = 0;
    QColor color;
    bool operator==(const CurrencyLook&) const = default;
};

// How currencies are named: the six fixed ones, the governance tokens the
// wallet last handed over, and any other key as itself.
class CurrencyTheme
{
public:
    CurrencyTheme() = delete;

    static CurrencyDisplay display(const QString& key);
    // The display name; where that is the key itself, a non-blank label given
    // for the key, else the key.
    static QString name(const QString& key, const QMap<QString, QString>& labels = {});

    // The six fixed currencies by hue (time blue, knowledge purple, gratification orange, credits
    // green, tokens yellow, influence pink); a known governance token its own colour (purple when
    // that is no 6 or 8 hex digits); anything else a generic glyph in purple.
    static CurrencyLook get(const QString& key, Brightness brightness);

    // The one-character emoji of a fixed currency; empty for any other key.
    static QString mark(const QString& key);

    // The wallet's tokens (keys "gov:..."), replacing the ones known before.
    static void setGovernanceTokens(const QList<GovernanceToken>& tokens);
};

} // namespace tolvik
