#include "models/wallet/currency_theme.h"

namespace tolvik {

namespace {

QList<GovernanceToken>& currencyThemeTokens()
{
    static QList<GovernanceToken> tokens;
    return tokens;
}

} // namespace

CurrencyDisplay CurrencyTheme::display(const QString& key)
{
    static const QMap<QString, CurrencyDisplay> fixed{
        {QStringLiteral("time"), {QStringLiteral("T"), QStringLiteral("Time")}},
        {QStringLiteral("knowledge"), {QStringLiteral("K"), QStringLiteral("Knowledge")}},
        {QStringLiteral("gratification"), {QStringLiteral("G"), QStringLiteral("Gratification")}},
        {QStringLiteral("credits"), {QStringLiteral("C"), QStringLiteral("Credits")}},
        {QStringLiteral("tokens"), {QStringLiteral("Tokens"), QStringLiteral("Tokens")}},
        {QStringLiteral("influence"), {QStringLiteral("I"), QStringLiteral("Influence")}},
    };
    if (const auto it = fixed.constFind(key); it != fixed.constEnd())
        return *it;
    if (key.startsWith(QLatin1String("gov:")))
        for (const GovernanceToken& token : currencyThemeTokens())
            if (token.tokenKey == key || QStringLiteral("gov:") + token.tokenKey == key)
                return {token.symbol, token.name};
    return {key, key};
}

QString CurrencyTheme::name(const QString& key, const QMap<QString, QString>& labels)
{
    const QString shown = display(key).name;
    if (shown != key)
        return shown;
    const QString label = labels.value(key);
    return label.trimmed().isEmpty() ? key : label;
}

void CurrencyTheme::setGovernanceTokens(const QList<GovernanceToken>& tokens)
{
    currencyThemeTokens() = tokens;
}

} // namespace tolvik
