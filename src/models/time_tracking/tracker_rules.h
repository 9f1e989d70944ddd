#pragma once

#include "utils/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

// How much the desktop tracker records of an app or site, least to most restrictive.
enum class TrackerLevel { track, hide, never };

QString trackerLevelWire(TrackerLevel level);
// Absent for anything but "track", "hide" and "never".
std::optional<TrackerLevel> trackerLevelFromWire(const Json& value);
TrackerLevel mostRestrictive(TrackerLevel a, TrackerLevel b);

// `automatic`: set by the server's judgement rather than by the user.
struct TrackerAppRule
{
    QString id;
    QString platform;
    std::optional<QString> name;
    TrackerLevel level = TrackerLevel::never;
    bool automatic = false;
    bool operator==(const TrackerAppRule&) const = default;
};

struct TrackerSiteRule
{
    QString domain;
    std::optional<QString> path; // a prefix starting with "/"
    TrackerLevel level = TrackerLevel::never;
    bool automatic = false;

    QString label() const { return path ? domain + *path : domain; }
    // A level the user chose makes the rule theirs.
    TrackerSiteRule at(TrackerLevel chosen) const { return {domain, path, chosen, false}; }
    // What the user typed as a never-tracked site; absent when it names no host
    // ("localhost", "my site.org", an empty text) or another scheme than http(s).
    static std::optional<TrackerSiteRule> fromTyped(const QString& typed);
    bool operator==(const TrackerSiteRule&) const = default;
};

struct TrackerProfileRule
{
    QString browser;
    QString profile;
    TrackerLevel level = TrackerLevel::never;
    bool operator==(const TrackerProfileRule&) const = default;
};

// An app as the classify request names it.
struct TrackerClassifiedApp
{
    QString id;
    QString name;
    QString platform;
    bool operator==(const TrackerClassifiedApp&) const = default;
};

// The classifier's answer: the level of each judged app and site.
struct TrackerJudgements
{
    struct App
    {
        QString id;
        TrackerLevel level = TrackerLevel::track;
        std::optional<QString> name;
        QString platform;
        bool operator==(const App&) const = default;
    };
    struct Site
    {
        QString domain;
        TrackerLevel level = TrackerLevel::track;
        bool operator==(const Site&) const = default;
    };
    std::vector<App> apps;
    std::vector<Site> sites;

    bool isEmpty() const { return apps.empty() && sites.empty(); }
    // `names` maps "platform|app id" to the app's name. Rows without an id,
    // platform or known level are skipped.
    static TrackerJudgements fromJson(const Json& answer, const QHash<QString, QString>& names);
    bool operator==(const TrackerJudgements&) const = default;
};

// The privacy rules of the synced preference "time-tracker.rules". Immutable
// and shared: every change makes new rules, and an operation that changes
// nothing may hand back the same object (`isSameObject`).
class TrackerRules
{
public:
    static constexpr qint64 kMaxBytes = 16384;

    using AppTest = std::function<bool(const TrackerAppRule&)>;
    using SiteTest = std::function<bool(const TrackerSiteRule&)>;

    TrackerRules();
    TrackerRules(std::vector<TrackerAppRule> apps, std::vector<TrackerSiteRule> sites,
                 std::vector<TrackerProfileRule> profiles = {}, QStringList personalRepos = {});

    const std::vector<TrackerAppRule>& apps() const { return _data->apps; }
    const std::vector<TrackerSiteRule>& sites() const { return _data->sites; }
    const std::vector<TrackerProfileRule>& profiles() const { return _data->profiles; }
    const QStringList& personalRepos() const { return _data->personalRepos; }

    // Lenient: unusable rows are skipped, an unknown level reads as never.
    static TrackerRules fromJson(const Json& value);
    Json toJson() const;

    TrackerRules withApps(std::vector<TrackerAppRule> apps) const;
    TrackerRules withSites(std::vector<TrackerSiteRule> sites) const;
    TrackerRules withProfiles(std::vector<TrackerProfileRule> profiles) const;
    TrackerRules withPersonalRepos(QStringList folders) const;

    // Same platform exactly, id ignoring case.
    std::optional<TrackerAppRule> appRule(const QString& platform, const QString& id) const;
    // A path-less rule of the domain, ignoring case.
    std::optional<TrackerSiteRule> siteRule(const QString& domain) const;

    // A manual rule replacing every rule of the same app in place, else appended.
    TrackerRules withApp(const QString& id, TrackerLevel level, const std::optional<QString>& name,
                         const QString& platform) const;
    // Replaces every rule of exactly that domain and path in place, else appends.
    TrackerRules withSite(const TrackerSiteRule& rule) const;
    // The server's judgements as automatic rules; the user's rules win.
    TrackerRules withJudgements(const TrackerJudgements& judgements) const;
    // Drops the automatic rules the tests pick; the same object when none.
    TrackerRules withoutAutoRules(const AppTest& appTest, const SiteTest& siteTest) const;

    // UTF-8 bytes of the compact JSON.
    qint64 bytes() const;
    // Cut to kMaxBytes by dropping the oldest automatic hide rules, apps first;
    // never rules, manual rules, profiles and repositories always stay.
    TrackerRules bounded() const;
    QString summary() const;

    bool isSameObject(const TrackerRules& other) const { return _data == other._data; }
    bool operator==(const TrackerRules& other) const;

private:
    struct Data
    {
        std::vector<TrackerAppRule> apps;
        std::vector<TrackerSiteRule> sites;
        std::vector<TrackerProfileRule> profiles;
        QStringList personalRepos;
    };
    explicit TrackerRules(std::shared_ptr<const Data> data) : _data(std::move(data)) {}

    std::shared_ptr<const Data> _data;
};

} // namespace tolvik
