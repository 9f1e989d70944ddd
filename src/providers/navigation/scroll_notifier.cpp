#include "providers/navigation/scroll_notifier.h"

namespace tolvik {

void ScrollNotifier::savePosition(const QString& key, double offset)
{
    const auto it = state().positions.constFind(key);
    if (it != state().positions.constEnd() && *it == offset)
        return;
    QMap<QString, double> next = state().positions;
    next.insert(key, offset);
    setState(state().copyWith(std::move(next)));
}

std::optional<double> ScrollNotifier::position(const QString& key) const
{
    const auto it = state().positions.constFind(key);
    if (it == state().positions.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace tolvik
