#include "models/time_tracking/tracker_block_pieces.h"

#include <algorithm>

namespace tolvik {

std::vector<TrackerNeverTarget> neverTrackTargets(const std::vector<std::pair<std::optional<QString>, QString>>& apps,
                                                  const QStringList& domains)
{
    std::vector<TrackerNeverTarget> targets;
    for (const auto& pair : apps) {
        const std::optional<QString>& id = pair.first;
        const QString& name = pair.second;
        if (!id)
            continue;
        auto it = std::find_if(targets.begin(), targets.end(), [&](const TrackerNeverTarget& t) { return t.name == name; });
        if (it == targets.end()) {
            targets.push_back({*id, {*id}, std::nullopt, name});
        } else if (!it->appIds.contains(*id)) {
            it->appIds.append(*id);
        }
    }
    for (const QString& domain : domains)
        targets.push_back({std::nullopt, {}, domain, domain});
    return targets;
}

QString trackerAppMoveKey(const TrackerApp& app)
{
    return app.appId ? *app.appId : QStringLiteral("app:") + app.name;
}

} // namespace tolvik
