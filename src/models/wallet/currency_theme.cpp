#include "models/wallet/currency_theme.h"

#include "core/colors/status_hue.h"
#include "models/wallet/currency_keys.h"

#include <array>

namespace tolvik {

namespace {

struct FixedCurrencyRow
{
    const char* key;
    const char* symbol;
    const char* name;
    const char* nameOfOne; // the name after a count of one
    char32_t mark;
    char32_t icon;
    StatusHue hue;
};

// The order of CurrencyKeys::all().
constexpr std::array<FixedCurrencyRow, 6> kFixedCurrencyRows{{
    {"time", "T", "Time", "Time", 0x23F3, 0xE087, StatusHue::blue},
    {"knowledge", "K", "Knowledge", "Knowledge", 0x1F9E0, 0xE05F, StatusHue::purple},
    {"gratification", "G", "Gratification", "Gratification", 0x2728, 0xE18A, StatusHue::orange},
    {"credits", "C", "Credits", "Credit", 0x1F48E, 0xE242, StatusHue::green},
    // "T" is time's, so tokens show the whole word.
    {"tokens", "Tokens", "Tokens", "Token", 0x1FA99, 0xE0F3, StatusHue::yellow},
    {"influence", "I", "Influence", "Influence", 0x1F525, 0xE46E, StatusHue::pink},
}};

constexpr char32_t kFallbackCurrencyIcon = 0xE097;
constexpr char32_t kTokenCurrencyIcon = 0xE3AD;
constexpr QRgb kFallbackCurrencyColor = 0xFFAF52DE;

const FixedCurrencyRow* fixedCurrencyRow(QStringView key)
{
    for (const FixedCurrencyRow& row : kFixedCurrencyRows)
        if (key == QLatin1String(row.key))
            return &row;
    return nullptr;
}

} // namespace

const QStringList& CurrencyKeys::all()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const FixedCurrencyRow& row : kFixedCurrencyRows)
            list.append(QString::fromLatin1(row.key));
        return list;
    }();
    return keys;
}

bool CurrencyKeys::isFixed(QStringView key)
{
    return fixedCurrencyRow(key) != nullptr;
}

CurrencyTokenTable::CurrencyTokenTable(const QList<GovernanceToken>& tokens)
{
    for (const GovernanceToken& token : tokens) {
        bool replaced = false;
        for (GovernanceToken& held : _tokens)
            if (held.tokenKey == token.tokenKey) {
                held = token;
                replaced = true;
                break;
            }
        if (!replaced)
            _tokens.append(token);
    }
}

const GovernanceToken* CurrencyTokenTable::find(const QString& key) const
{
    if (!CurrencyKeys::isGovernanceToken(key))
        return nullptr;
    for (const GovernanceToken& token : _tokens)
        if (token.tokenKey == key)
            return &token;
    return nullptr;
}

CurrencyDisplay CurrencyTheme::display(const QString& key, const CurrencyTokenTable& tokens)
{
    if (const FixedCurrencyRow* row = fixedCurrencyRow(key))
        return {QString::fromUtf8(row->symbol), QString::fromUtf8(row->name)};
    if (const GovernanceToken* token = tokens.find(key))
        return {token->symbol, token->name};
    return {key, key};
}

QString CurrencyTheme::name(const QString& key, const QMap<QString, QString>& labels, const CurrencyTokenTable& tokens)
{
    const QString shown = display(key, tokens).name;
    if (shown != key)
        return shown;
    const QString label = labels.value(key);
    return label.trimmed().isEmpty() ? key : label;
}

QString CurrencyTheme::countedName(const QString& key, qint64 count, const CurrencyTokenTable& tokens)
{
    if (count == 1 || count == -1)
        if (const FixedCurrencyRow* row = fixedCurrencyRow(key))
            return QString::fromUtf8(row->nameOfOne);
    return display(key, tokens).name;
}

CurrencyThemeData CurrencyTheme::get(const QString& key, Brightness brightness, const CurrencyTokenTable& tokens)
{
    if (const FixedCurrencyRow* row = fixedCurrencyRow(key))
        return {row->icon, statusHueColor(row->hue, brightness)};
    if (const GovernanceToken* token = tokens.find(key))
        return {kTokenCurrencyIcon, tokenColor(token->color)};
    return {kFallbackCurrencyIcon, QColor::fromRgba(kFallbackCurrencyColor)};
}

QString CurrencyTheme::mark(const QString& key)
{
    const FixedCurrencyRow* row = fixedCurrencyRow(key);
    return row ? QString::fromUcs4(&row->mark, 1) : QString();
}

QColor CurrencyTheme::tokenColor(const QString& text)
{
    QStringView hex(text);
    if (hex.startsWith(u'#'))
        hex = hex.mid(1);
    bool ok = hex.size() == 6 || hex.size() == 8;
    for (const QChar c : hex)
        ok = ok && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    if (!ok)
        return QColor::fromRgba(kFallbackCurrencyColor);
    QRgb value = hex.toUInt(nullptr, 16);
    if (hex.size() == 6)
        value |= 0xFF000000u;
    return QColor::fromRgba(value);
}

} // namespace tolvik
