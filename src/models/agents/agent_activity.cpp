#include "models/agents/agent_activity.h"

#include <QHash>

#include <algorithm>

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

QString agentActivityText(const AgentActivity& activity)
{
    QString singular;
    QString plural;
    switch (activity.phase) {
    case AgentPhase::needsYou:
        singular = QStringLiteral("needs you");
        plural = QStringLiteral("need you");
        break;
    case AgentPhase::working:
        singular = QStringLiteral("is working…");
        plural = QStringLiteral("are working…");
        break;
    case AgentPhase::thinking: {
        const bool listening = std::all_of(activity.agents.begin(), activity.agents.end(),
                                           [](const AgentActivityMember& agent) { return agent.listening; });
        singular = listening ? QStringLiteral("is listening…") : QStringLiteral("is thinking…");
        plural = listening ? QStringLiteral("are listening…") : QStringLiteral("are thinking…");
        break;
    }
    }
    if (activity.agents.size() == 1)
        return activity.agents.first().name + u' ' + singular;
    if (activity.agents.size() == 2 && activity.phase == AgentPhase::thinking)
        return activity.agents.at(0).name + QStringLiteral(" and ") + activity.agents.at(1).name + u' ' + plural;
    return QString::number(activity.agents.size()) + QStringLiteral(" agents ") + plural;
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
