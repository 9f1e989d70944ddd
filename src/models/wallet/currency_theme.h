#pragma once

#include "models/wallet/governance_token.h"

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

    // The wallet's tokens (keys "gov:..."), replacing the ones known before.
    static void setGovernanceTokens(const QList<GovernanceToken>& tokens);
};

} // namespace tolvik
