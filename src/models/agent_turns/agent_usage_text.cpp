#include "models/agent_turns/agent_usage_text.h"

namespace tolvik {

QString shortModelName(const QString& model)
{
    const qsizetype slash = model.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash == model.size() - 1)
        return model;
    return model.mid(slash + 1);
}

QString agentUsageCostText(double dollars)
{
    return QStringLiteral("$") + QString::number(dollars, 'f', dollars >= 0.01 ? 3 : 5);
}

QString agentUsageLatencyText(qint64 milliseconds)
{
    const double seconds = double(milliseconds) / 1000.0;
    return QString::number(seconds, 'f', seconds >= 1.0 ? 1 : 2) + QStringLiteral("s");
}

} // namespace tolvik
