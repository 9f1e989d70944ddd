#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// The role of one resource inside one activity; the file and wire form is the name.
enum class TrackerRole { primary, secondary, shared };

QString trackerRoleName(TrackerRole role);
std::optional<TrackerRole> trackerRoleOf(const QString& name);

// What the tracker is doing now; the tracker window's view carries the member name.
enum class TrackerPhase { idle, workingOut, tracking, supervising, away };
// What the engine does with one watched thing.
enum class TrackerWatchKind { observing, judging, returning };

// "idle", "workingOut", ...
QString trackerPhaseName(TrackerPhase phase);
std::optional<TrackerPhase> trackerPhaseOf(const QString& name);
// "observing", "judging", "returning".
QString trackerWatchKindName(TrackerWatchKind kind);
std::optional<TrackerWatchKind> trackerWatchKindOf(const QString& name);

} // namespace tolvik
