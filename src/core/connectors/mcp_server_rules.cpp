#include "core/connectors/mcp_server_rules.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace tolvik {

bool isValidMcpServerName(const QString& name)
{
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_-]{1,60}")));
    return rule.match(name).hasMatch();
}

bool isValidMcpServerUrl(const QString& url)
{
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("https://\\S+")));
    return rule.match(url.trimmed()).hasMatch();
}

QString suggestServerName(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString host = parsed.isValid() ? parsed.host().toLower() : QString();
    QStringList labels;
    for (const QString& label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label == QLatin1String("www") || label == QLatin1String("mcp")
            || label == QLatin1String("api"))
            continue;
        labels.append(label);
    }
    QString picked;
    if (labels.size() == 1)
        picked = labels.first();
    else if (labels.size() > 1)
        picked = labels.at(labels.size() - 2);
    picked = picked.toLower();
    for (QChar& c : picked) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                             || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!allowed)
            c = QLatin1Char('-');
    }
    qsizetype start = 0;
    while (start < picked.size() && !(picked[start] >= QLatin1Char('a') && picked[start] <= QLatin1Char('z')))
        ++start;
    return picked.mid(start);
}

} // namespace tolvik
