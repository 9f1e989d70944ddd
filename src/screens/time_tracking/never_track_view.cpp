#include "screens/time_tracking/never_track_view.h"

#include "providers/time_tracking/desktop_tracker_notifier.h"

#include <QSet>

#include <algorithm>

namespace tolvik::never_track {
namespace {

bool neverTrackMatches(const QString& text, const QString& query)
{
    return query.isEmpty() || text.toLower().contains(query);
}

bool isArcId(const QString& id)
{
    return key(id) == key(QString::fromLatin1(kArcId));
}

QString ruleTitle(const TrackerAppRule& rule)
{
    return rule.name && !rule.name->isEmpty() ? *rule.name : rule.id;
}

NeverTrackRow appRuleRow(const TrackerAppRule& rule, int index, const NeverTrackComputer& computer)
{
    NeverTrackRow row;
    row.kind = NeverTrackRowKind::appRule;
    row.key = QStringLiteral("rule:%1").arg(index);
    row.title = ruleTitle(rule);
    row.appName = row.title;
    if (rule.platform != computer.platform)
        row.subtitle = platformLabel(rule.platform);
    row.level = rule.level;
    row.automatic = rule.automatic;
    row.removable = true;
    row.index = index;
    row.appId = rule.id;
    row.platform = rule.platform;
    return row;
}

} // namespace

QString key(const QString& text)
{
    return text.trimmed().toLower();
}

QString levelLabel(TrackerLevel level)
{
    switch (level) {
    case TrackerLevel::track:
        return QStringLiteral("Track");
    case TrackerLevel::hide:
        return QStringLiteral("Hide details");
    case TrackerLevel::never:
        return QStringLiteral("Never");
    }
    return QStringLiteral("Track");
}

QString platformLabel(const QString& platform)
{
    const QString known = key(platform);
    if (known == QLatin1String("windows"))
        return QStringLiteral("On Windows");
    if (known == QLatin1String("linux"))
        return QStringLiteral("On Linux");
    if (known == QLatin1String("macos"))
        return QStringLiteral("On macOS");
    return QStringLiteral("On ") + platform.trimmed();
}

std::vector<TrackerInstalledApp> appsToJudge(const std::vector<TrackerInstalledApp>& installed, const TrackerRules& rules)
{
    std::vector<TrackerInstalledApp> open;
    for (const TrackerInstalledApp& app : installed)
        if (!rules.appRule(QStringLiteral("macos"), app.id))
            open.push_back(app);
    return open;
}

bool hasArcInstalled(const std::vector<TrackerInstalledApp>& installed)
{
    return std::any_of(installed.begin(), installed.end(), [](const TrackerInstalledApp& app) { return isArcId(app.id); });
}

std::vector<NeverTrackRow> appRows(const TrackerRules& rules, const std::vector<TrackerInstalledApp>& installed,
                                   const NeverTrackComputer& computer, const QString& search)
{
    const QString query = key(search);
    std::vector<NeverTrackRow> rows;
    const std::vector<TrackerAppRule>& apps = rules.apps();
    QSet<QString> ruled; // lower-cased ids with a rule of this computer
    for (int i = 0; i < int(apps.size()); ++i) {
        const TrackerAppRule& rule = apps[size_t(i)];
        if (rule.platform != computer.platform)
            continue;
        ruled.insert(rule.id.toLower());
        if (isArcId(rule.id) || !neverTrackMatches(ruleTitle(rule), query))
            continue;
        rows.push_back(appRuleRow(rule, i, computer));
    }
    for (int i = 0; i < int(apps.size()); ++i) {
        const TrackerAppRule& rule = apps[size_t(i)];
        if (rule.platform != computer.platform && neverTrackMatches(ruleTitle(rule), query))
            rows.push_back(appRuleRow(rule, i, computer));
    }
    for (const TrackerInstalledApp& app : installed) {
        if (ruled.contains(app.id.toLower()) || !neverTrackMatches(app.name, query))
            continue;
        NeverTrackRow row;
        row.kind = NeverTrackRowKind::installedApp;
        row.key = QStringLiteral("app:") + app.id;
        row.title = app.name;
        row.appName = app.name;
        row.level = TrackerLevel::track;
        row.appId = app.id;
        row.platform = computer.platform;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<NeverTrackRow> siteRows(const TrackerRules& rules)
{
    std::vector<NeverTrackRow> rows;
    const std::vector<TrackerSiteRule>& sites = rules.sites();
    for (int i = 0; i < int(sites.size()); ++i) {
        const TrackerSiteRule& rule = sites[size_t(i)];
        NeverTrackRow row;
        row.kind = NeverTrackRowKind::siteRule;
        row.key = QStringLiteral("site:%1").arg(i);
        row.title = rule.label();
        row.subtitle = rule.path ? QStringLiteral("Path rule") : QStringLiteral("And its subdomains");
        row.level = rule.level;
        row.automatic = rule.automatic;
        row.removable = true;
        row.index = i;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<NeverTrackRow> browserRows(const TrackerRules& rules, const std::vector<TrackerInstalledApp>& installed,
                                       const NeverTrackComputer& computer)
{
    std::vector<NeverTrackRow> rows;
    for (const char* browser : {"Chrome", "Safari", "Edge"}) {
        NeverTrackRow row;
        row.kind = NeverTrackRowKind::privateWindows;
        row.key = QStringLiteral("private:") + QLatin1String(browser);
        row.title = QLatin1String(browser) + QStringLiteral(" · private windows");
        row.appName = QString::fromLatin1(browser);
        row.note = QStringLiteral("Always never");
        rows.push_back(std::move(row));
    }
    if (hasArcInstalled(installed)) {
        NeverTrackRow row;
        row.kind = NeverTrackRowKind::arc;
        row.key = QStringLiteral("arc");
        row.title = QStringLiteral("Arc");
        row.appName = row.title;
        row.warning = QStringLiteral("Private windows can't be detected in Arc. Set it to Never if you use them.");
        const std::optional<TrackerAppRule> rule = rules.appRule(computer.platform, QString::fromLatin1(kArcId));
        row.level = rule ? rule->level : TrackerLevel::track;
        row.appId = QString::fromLatin1(kArcId);
        row.platform = computer.platform;
        rows.push_back(std::move(row));
    }
    const std::vector<TrackerProfileRule>& profiles = rules.profiles();
    for (int i = 0; i < int(profiles.size()); ++i) {
        const TrackerProfileRule& rule = profiles[size_t(i)];
        NeverTrackRow row;
        row.kind = NeverTrackRowKind::profileRule;
        row.key = QStringLiteral("profile:%1").arg(i);
        row.title = rule.browser + QStringLiteral(" · profile \"") + rule.profile + QLatin1Char('"');
        row.appName = rule.browser;
        row.level = rule.level;
        row.removable = true;
        row.index = i;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<NeverTrackRow> repoRows(const TrackerRules& rules)
{
    std::vector<NeverTrackRow> rows;
    const QStringList& repos = rules.personalRepos();
    for (int i = 0; i < repos.size(); ++i) {
        NeverTrackRow row;
        row.kind = NeverTrackRowKind::personalRepo;
        row.key = QStringLiteral("repo:%1").arg(i);
        row.title = repos[i];
        row.removable = true;
        row.index = i;
        rows.push_back(std::move(row));
    }
    return rows;
}

QStringList offeredDomains(const TrackerRules& rules, const NeverTrackComputer& computer)
{
    QStringList offered;
    for (const QString& domain : computer.recentDomains) {
        const bool named = std::any_of(rules.sites().begin(), rules.sites().end(),
                                       [&domain](const TrackerSiteRule& rule) { return rule.domain == domain; });
        if (!named)
            offered.append(domain);
    }
    return offered;
}

TrackerRules chooseLevel(const TrackerRules& rules, const NeverTrackRow& row, TrackerLevel level,
                         const NeverTrackComputer& computer)
{
    switch (row.kind) {
    case NeverTrackRowKind::appRule: {
        if (row.index < 0 || row.index >= int(rules.apps().size()))
            return rules;
        const TrackerAppRule& rule = rules.apps()[size_t(row.index)];
        return rules.withApp(rule.id, level, rule.name ? rule.name : std::optional<QString>(rule.id), rule.platform);
    }
    case NeverTrackRowKind::installedApp:
        return rules.withApp(row.appId, level, row.title, computer.platform);
    case NeverTrackRowKind::arc:
        return rules.withApp(QString::fromLatin1(kArcId), level, QStringLiteral("Arc"), computer.platform);
    case NeverTrackRowKind::siteRule:
        if (row.index < 0 || row.index >= int(rules.sites().size()))
            return rules;
        return rules.withSite(rules.sites()[size_t(row.index)].at(level));
    case NeverTrackRowKind::profileRule: {
        if (row.index < 0 || row.index >= int(rules.profiles().size()))
            return rules;
        std::vector<TrackerProfileRule> profiles = rules.profiles();
        profiles[size_t(row.index)].level = level;
        return rules.withProfiles(std::move(profiles));
    }
    case NeverTrackRowKind::privateWindows:
    case NeverTrackRowKind::personalRepo:
        return rules;
    }
    return rules;
}

TrackerRules remove(const TrackerRules& rules, const NeverTrackRow& row)
{
    switch (row.kind) {
    case NeverTrackRowKind::appRule: {
        if (row.index < 0 || row.index >= int(rules.apps().size()))
            return rules;
        const TrackerAppRule removed = rules.apps()[size_t(row.index)];
        std::vector<TrackerAppRule> apps = rules.apps();
        std::erase_if(apps, [&removed](const TrackerAppRule& rule) {
            return rule.platform == removed.platform && key(rule.id) == key(removed.id);
        });
        return rules.withApps(std::move(apps));
    }
    case NeverTrackRowKind::siteRule: {
        if (row.index < 0 || row.index >= int(rules.sites().size()))
            return rules;
        const TrackerSiteRule removed = rules.sites()[size_t(row.index)];
        std::vector<TrackerSiteRule> sites = rules.sites();
        std::erase_if(sites, [&removed](const TrackerSiteRule& rule) {
            return rule.domain == removed.domain && rule.path == removed.path;
        });
        return rules.withSites(std::move(sites));
    }
    case NeverTrackRowKind::profileRule: {
        if (row.index < 0 || row.index >= int(rules.profiles().size()))
            return rules;
        std::vector<TrackerProfileRule> profiles = rules.profiles();
        profiles.erase(profiles.begin() + row.index);
        return rules.withProfiles(std::move(profiles));
    }
    case NeverTrackRowKind::personalRepo: {
        if (row.index < 0 || row.index >= rules.personalRepos().size())
            return rules;
        QStringList repos = rules.personalRepos();
        repos.removeAll(rules.personalRepos()[row.index]);
        return rules.withPersonalRepos(std::move(repos));
    }
    case NeverTrackRowKind::installedApp:
    case NeverTrackRowKind::arc:
    case NeverTrackRowKind::privateWindows:
        return rules;
    }
    return rules;
}

std::optional<TrackerRules> addSite(const TrackerRules& rules, const QString& typed)
{
    const std::optional<TrackerSiteRule> site = TrackerSiteRule::fromTyped(typed);
    if (!site)
        return std::nullopt;
    return rules.withSite(*site);
}

QString siteError()
{
    return QStringLiteral("Type a site, such as example.com or github.com/my-account.");
}

QString askResultSentence(const std::optional<TrackerWendoAnswer>& counts)
{
    if (!counts)
        return QStringLiteral("Wendo couldn't be reached. Try again in a moment.");
    if (counts->judged == 0)
        return QStringLiteral("You have set every app and site here yourself.");
    return QStringLiteral("Wendo checked %1 apps and sites and set %2 to Hide details or Never.")
        .arg(counts->judged)
        .arg(counts->privateCount);
}

} // namespace tolvik::never_track
