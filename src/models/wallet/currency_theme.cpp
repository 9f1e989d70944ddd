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

QString CurrencyTheme::mark(const QString& key)
{
    static const QMap<QString, char32_t> marks{
        {QStringLiteral("time"), 0x23F3},          {QStringLiteral("knowledge"), 0x1F9E0},
        {QStringLiteral("gratification"), 0x2728}, {QStringLiteral("credits"), 0x1F48E},
        {QStringLiteral("tokens"), 0x1FA99},       {QStringLiteral("influence"), 0x1F525},
    };
    const char32_t code = marks.value(key, 0);
    return code == 0 ? QString() : QString::fromUcs4(&code, 1);
}

QString CurrencyTheme::name(const QString& key, const QMap<QString, QString>& labels)
{
    const QString shown = display(key).name;
    if (shown != key)
        return shown;
    const QString label = labels.value(key);
    return label.trimmed().isEmpty() ? key : label;
}

CurrencyLook CurrencyTheme::get(const QString& key, Brightness brightness)
{
    const bool dark = brightness == Brightness::Dark;
    struct Fixed
    {
        const char* key;
        char32_t icon;
        const char* light;
        const char* dark;
    };
    static const Fixed fixed[] = {
        {"time", 0xE087, "#007AFF", "#0A84FF"},          // clock
        {"knowledge", 0xE0E4, "#AF52DE", "#BF5AF2"},     // graduation cap
        {"gratification", 0xE0FD, "#FF9500", "#FF9F0A"}, // heart
        {"credits", 0xE0A5, "#34C759", "#30D158"},       // coins
        {"tokens", 0xE1B4, "#FFCC00", "#FFD60A"},        // zap
        {"influence", 0xE1A9, "#FF2D55", "#FF375F"},     // users
    };
    for (const Fixed& entry : fixed)
        if (key == QLatin1String(entry.key))
            return {entry.icon, QColor(QLatin1String(dark ? entry.dark : entry.light))};
    static const QColor purple(QStringLiteral("#AF52DE"));
    if (key.startsWith(QLatin1String("gov:")))
        for (const GovernanceToken& token : currencyThemeTokens())
            if (token.tokenKey == key || QStringLiteral("gov:") + token.tokenKey == key) {
                const QString hex = token.color.startsWith(QLatin1Char('#')) ? token.color.mid(1) : token.color;
                bool ok = false;
                hex.toUInt(&ok, 16);
                const bool valid = ok && (hex.size() == 6 || hex.size() == 8);
                QColor color = purple;
                if (valid) {
                    // "#RRGGBBAA" as written; QColor reads eight digits as "#AARRGGBB".
                    color = QColor(QLatin1Char('#') + hex.left(6));
                    if (hex.size() == 8)
                        color.setAlpha(hex.mid(6, 2).toInt(nullptr, 16));
                }
                return {0xE3AD, color};
            }
    return {0xE097, purple};
}

void CurrencyTheme::setGovernanceTokens(const QList<GovernanceToken>& tokens)
{
    currencyThemeTokens() = tokens;
}

} // namespace tolvik
