#include "models/wallet/token_settings_rules.h"

#include <QRegularExpression>

namespace tolvik {

const QStringList& tokenPalette()
{
    static const QStringList palette{
        QStringLiteral("#7B1FA2"), QStringLiteral("#1565C0"), QStringLiteral("#00897B"), QStringLiteral("#2E7D32"),
        QStringLiteral("#F57C00"), QStringLiteral("#C62828"), QStringLiteral("#5D4037"), QStringLiteral("#455A64"),
    };
    return palette;
}

QString tokenSlugOf(const QString& tokenKey)
{
    const QString prefix = QStringLiteral("gov:");
    const qsizetype at = tokenKey.indexOf(prefix);
    if (at < 0)
        return tokenKey;
    QString slug = tokenKey;
    slug.remove(at, prefix.size());
    return slug;
}

QString suggestedTokenSlug(const QString& name)
{
    const QString lower = name.toLower();
    QString slug;
    slug.reserve(lower.size());
    bool inRun = false;
    for (const QChar c : lower) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                          || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (kept) {
            slug.append(c);
            inRun = false;
        } else if (!inRun) {
            slug.append(QLatin1Char('-'));
            inRun = true;
        }
    }
    qsizetype start = 0;
    qsizetype end = slug.size();
    while (start < end && slug.at(start) == QLatin1Char('-'))
        ++start;
    while (end > start && slug.at(end - 1) == QLatin1Char('-'))
        --end;
    slug = slug.mid(start, end - start);
    if (slug.size() > 32)
        slug.truncate(32);
    return slug;
}

bool isTokenSlug(const QString& slug)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9_-]{1,31}$"));
    return pattern.match(slug.trimmed()).hasMatch();
}

std::optional<QString> tokenSettingsProblem(const QString& name, const QString& symbol, const QString& slug)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Give the token a name.");
    if (symbol.trimmed().isEmpty())
        return QStringLiteral("Give the token a symbol.");
    if (!isTokenSlug(slug))
        return QStringLiteral("The key is 2–32 lowercase letters, digits, - or _.");
    return std::nullopt;
}

} // namespace tolvik
