#pragma once

#include "models/time_tracking/tracker_rules.h"
#include "providers/time_tracking/installed_apps_provider.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

// This computer as the never-track editor sees it: the platform its own rules carry and the
// domains seen here lately (newest first, never synced).
struct NeverTrackComputer
{
    QString platform = QStringLiteral("macos");
    QStringList recentDomains;
    bool operator==(const NeverTrackComputer&) const = default;
};

struct TrackerWendoAnswer;

enum class NeverTrackRowKind { appRule, installedApp, arc, privateWindows, siteRule, profileRule, personalRepo };

// One row of the editor, as values; `index` is the rule's place in its list of the rules.
struct NeverTrackRow
{
    QString key;
    NeverTrackRowKind kind = NeverTrackRowKind::appRule;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> warning;
    std::optional<QString> appName;
    std::optional<QString> note;
    std::optional<TrackerLevel> level;
    bool automatic = false;
    bool removable = false;
    int index = -1;
    QString appId; // app and Arc rows
    QString platform;
    bool operator==(const NeverTrackRow&) const = default;
};

namespace never_track {

inline constexpr char kArcId[] = "company.thebrowser.Browser";
inline constexpr int kShortList = 5;

// Trimmed and lower-cased.
QString key(const QString& text);
QString levelLabel(TrackerLevel level);
// "On Windows" for a rule another computer made.
QString platformLabel(const QString& platform);

// The installed apps without an app rule of "macos", in the list's order.
std::vector<TrackerInstalledApp> appsToJudge(const std::vector<TrackerInstalledApp>& installed, const TrackerRules& rules);

bool hasArcInstalled(const std::vector<TrackerInstalledApp>& installed);
std::vector<NeverTrackRow> appRows(const TrackerRules& rules, const std::vector<TrackerInstalledApp>& installed,
                                   const NeverTrackComputer& computer, const QString& search);
std::vector<NeverTrackRow> siteRows(const TrackerRules& rules);
std::vector<NeverTrackRow> browserRows(const TrackerRules& rules, const std::vector<TrackerInstalledApp>& installed,
                                       const NeverTrackComputer& computer);
std::vector<NeverTrackRow> repoRows(const TrackerRules& rules);
// The recent domains that no site rule names exactly.
QStringList offeredDomains(const TrackerRules& rules, const NeverTrackComputer& computer);

TrackerRules chooseLevel(const TrackerRules& rules, const NeverTrackRow& row, TrackerLevel level,
                         const NeverTrackComputer& computer);
TrackerRules remove(const TrackerRules& rules, const NeverTrackRow& row);

// The site the text names at Never, put in place of a rule of the same domain and path; none
// when the text names no site.
std::optional<TrackerRules> addSite(const TrackerRules& rules, const QString& typed);
QString siteError();

QString askResultSentence(const std::optional<TrackerWendoAnswer>& counts);

} // namespace never_track
} // namespace tolvik
