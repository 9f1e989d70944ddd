#include "models/time_tracking/tracker_kinds.h"

#include <initializer_list>

namespace tolvik {

QString trackerRoleName(TrackerRole role)
{
    switch (role) {
    case TrackerRole::primary:
        return QStringLiteral("primary");
    case TrackerRole::secondary:
        return QStringLiteral("secondary");
    case TrackerRole::shared:
        return QStringLiteral("shared");
    }
    return QStringLiteral("secondary");
}

std::optional<TrackerRole> trackerRoleOf(const QString& name)
{
    for (TrackerRole role : {TrackerRole::primary, TrackerRole::secondary, TrackerRole::shared})
        if (trackerRoleName(role) == name)
            return role;
    return std::nullopt;
}

QString trackerPhaseName(TrackerPhase phase)
{
    switch (phase) {
    case TrackerPhase::idle:
        return QStringLiteral("idle");
    case TrackerPhase::workingOut:
        return QStringLiteral("workingOut");
    case TrackerPhase::tracking:
        return QStringLiteral("tracking");
    case TrackerPhase::supervising:
        return QStringLiteral("supervising");
    case TrackerPhase::away:
        return QStringLiteral("away");
    }
    return QStringLiteral("idle");
}

std::optional<TrackerPhase> trackerPhaseOf(const QString& name)
{
    for (TrackerPhase phase : {TrackerPhase::idle, TrackerPhase::workingOut, TrackerPhase::tracking,
                               TrackerPhase::supervising, TrackerPhase::away})
        if (trackerPhaseName(phase) == name)
            return phase;
    return std::nullopt;
}

QString trackerWatchKindName(TrackerWatchKind kind)
{
    switch (kind) {
    case TrackerWatchKind::observing:
        return QStringLiteral("observing");
    case TrackerWatchKind::judging:
        return QStringLiteral("judging");
    case TrackerWatchKind::returning:
        return QStringLiteral("returning");
    }
    return QStringLiteral("observing");
}

std::optional<TrackerWatchKind> trackerWatchKindOf(const QString& name)
{
    for (TrackerWatchKind kind : {TrackerWatchKind::observing, TrackerWatchKind::judging, TrackerWatchKind::returning})
        if (trackerWatchKindName(kind) == name)
            return kind;
    return std::nullopt;
}

} // namespace tolvik
