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
struct CurrencyThemeData
{
    char32_t icon = 0;
    QColor color;
    bool operator==(const CurrencyThemeData&) const = default;
};

// The governance tokens a window's wallet set last, by key. Each window keeps its own (in its
// state container, providers/wallet/currency_tokens_notifier.h), so two windows never share one.
class CurrencyTokenTable
{
public:
    CurrencyTokenTable() = default;
    // Each token under its key, in list order; a later token of the same key replaces an earlier.
    explicit CurrencyTokenTable(const QList<GovernanceToken>& tokens);

    const GovernanceToken* find(const QString& key) const;
    const QList<GovernanceToken>& tokens() const { return _tokens; }
    bool isEmpty() const { return _tokens.isEmpty(); }

    bool operator==(const CurrencyTokenTable&) const = default;

private:
    QList<GovernanceToken> _tokens; // unique keys
};

// How any currency or token key is shown: the six fixed currencies from their table, a token of
// the given table from its own name, symbol and colour, anything else as itself.
class CurrencyTheme
{
public:
    CurrencyTheme() = delete;

    // A token of `tokens` gives its symbol and name; a key known nowhere gives (key, key).
    static CurrencyDisplay display(const QString& key, const CurrencyTokenTable& tokens = {});
    // The display name; where that is the key itself, a non-blank label given for the key, else
    // the key.
    static QString name(const QString& key, const QMap<QString, QString>& labels = {},
                        const CurrencyTokenTable& tokens = {});

    // The display name after an amount: "1 Credit" but "10 Credits". Token names are the owner's
    // own words and stay as given.
    static QString countedName(const QString& key, qint64 count, const CurrencyTokenTable& tokens = {});

    // The six fixed currencies by hue (time blue, knowledge purple, gratification orange, credits
    // green, tokens yellow, influence pink); a token of `tokens` its own colour; anything else the
    // fallback glyph 0xE097 in 0xFFAF52DE.
    static CurrencyThemeData get(const QString& key, Brightness brightness, const CurrencyTokenTable& tokens = {});

    // The emoji of a fixed currency; empty for any other key, tokens included.
    static QString mark(const QString& key);

    // A token's colour text: "#RRGGBB" (opaque) or "#AARRGGBB", the "#" optional; any other
    // text gives the fallback colour.
    static QColor tokenColor(const QString& text);
};

} // namespace tolvik
