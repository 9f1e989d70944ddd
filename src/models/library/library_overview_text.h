#pragma once

#include "utils/time/clock.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct OverviewChange;
struct OverviewCollection;
struct OverviewDated;
struct OverviewGroup;
struct OverviewLinkedWork;
struct OverviewParent;
struct OverviewWork;

// The sentences a collection page's overview is written in; pure, so the page, its header and
// its lists say the same thing.
namespace overview_text {

// The present, non-empty parts in order, joined; empty when none is.
QString joined(const QList<std::optional<QString>>& parts, const QString& separator = QStringLiteral(" \u00B7 "));
// The relative time of an ISO-8601 text; none when absent or unreadable.
std::optional<QString> ago(const std::optional<QString>& iso, Instant now);
// "1 page", "2 pages"; `plural` replaces the added "s".
QString plural(int count, const QString& word, const std::optional<QString>& plural = std::nullopt);
// "in <parent>" ("Untitled" for an untitled one); none without a parent.
std::optional<QString> whereLine(const std::optional<OverviewParent>& parent);
// Kind, place and edit time, then the first task with its status and assignee and the task count.
std::optional<QString> workMeta(const OverviewWork& work, Instant now);
// "<name> group · 3 people, 1 agent".
QString groupChip(const OverviewGroup& group);
// "All 7 processes" when the backend holds more back; none otherwise.
std::optional<QString> allLink(int shown, int more, const QString& noun);
// "3 pages · 1 process · 2 in progress".
QString collectionLine(const OverviewCollection& collection);
// When it was edited and where it is filed.
QString datedMeta(const OverviewDated& item, Instant now);
// "2 of 4 tasks done"; none without tasks.
std::optional<QString> linkedMeta(const OverviewLinkedWork& item);
// When it changed and by whom.
QString changeMeta(const OverviewChange& change, Instant now);
// "1 finished page, kept as history"; none when nothing is archived.
std::optional<QString> archiveLine(int archivedCount);
// The title a row shows: "Untitled" for an empty one.
QString titleOrUntitled(const QString& title);

} // namespace overview_text

} // namespace tolvik
