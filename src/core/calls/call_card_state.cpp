#include "core/calls/call_card_state.h"

namespace tolvik {

bool CallCardState::isTerminal(const std::optional<QString>& endedAt, const std::optional<QString>& status)
{
    if (endedAt && !endedAt->isEmpty())
        return true;
    if (!status)
        return false;
    return *status == QLatin1String("ended") || *status == QLatin1String("cancelled")
        || *status == QLatin1String("declined") || *status == QLatin1String("missed")
        || *status == QLatin1String("no_answer");
}

std::optional<bool> CallCardState::resolveEnded(std::optional<bool> previous, const std::optional<QString>& endedAt,
                                                const std::optional<QString>& status)
{
    if (isTerminal(endedAt, status) || previous == true)
        return true;
    if (status == QStringLiteral("ongoing"))
        return false;
    return previous;
}

} // namespace tolvik
