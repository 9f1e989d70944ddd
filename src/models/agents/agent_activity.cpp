#include "models/agents/agent_activity.h"

#include <QHash>

namespace tolvik {

QString agentTypeLabel(const QString& agentType)
{
    static const QHash<QString, QString> fixedLabels{
        {QStringLiteral("wendo"), QStringLiteral("Wendo")},
        {QStringLiteral("zimo"), QStringLiteral("Zimo")},
        {QStringLiteral("company_ai"), QStringLiteral("Company AI")},
        {QStringLiteral("weekly_cleanup"), QStringLiteral("Library Cleanup")},
    };
    if (const auto fixed = fixedLabels.constFind(agentType); fixed != fixedLabels.constEnd())
        return *fixed;
    if (agentType.isEmpty())
        return {};
    // A first letter outside the basic plane is two code units.
    const qsizetype firstLength = agentType.at(0).isHighSurrogate() && agentType.size() > 1 ? 2 : 1;
    QString rest = agentType.mid(firstLength);
    rest.replace(QLatin1Char('_'), QLatin1Char(' '));
    return agentType.left(firstLength).toUpper() + rest;
}

QString chatTypingText(const QStringList& names)
{
    switch (names.size()) {
    case 0:
        return QStringLiteral("typing…");
    case 1:
        return names.first() + QStringLiteral(" is typing…");
    case 2:
        return names.at(0) + QStringLiteral(" and ") + names.at(1) + QStringLiteral(" are typing…");
    default:
        return QString::number(names.size()) + QStringLiteral(" people are typing…");
    }
}

} // namespace tolvik
