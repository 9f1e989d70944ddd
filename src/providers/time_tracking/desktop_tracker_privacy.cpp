// The holder's privacy: the rules the engine decides with, the judged keys, the never-track offers.
#include "providers/time_tracking/desktop_tracker_notifier.h"

#include "models/time_tracking/time_entry.h"
#include "platform/wire_platform.h"
#include "services/desktop_tracker/tracker_classifier.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <QDebug>
#include <QHash>
#include <QTimer>

#include <cmath>

namespace tolvik {

namespace {

const QString kRulesKey = QStringLiteral("time-tracker.rules");

QString privacyPlatform()
{
    return QString::fromLatin1(kWirePlatform);
}

QStringList withoutRepeats(QStringList list)
{
    list.removeDuplicates();
    return list;
}

} // namespace

QString trackerAppKey(const QString& platform, const QString& appId)
{
    return QStringLiteral("app:") + platform + u'|' + appId.toLower();
}

QString trackerSiteKey(const QString& domain)
{
    return QStringLiteral("site:") + domain.toLower();
}

TrackerOwn DesktopTrackerNotifier::own() const
{
    // The built-in lists count even when the server's configuration leaves them out.
    QStringList apps = _config.ownApps + TrackerConfig::defaultOwnApps();
    QStringList sites = _config.ownSites + TrackerConfig::defaultOwnSites();
    if (_deps.webBaseUrl)
        if (const std::optional<QString> origin = TrackerOwn::siteOfOrigin(*_deps.webBaseUrl))
            sites.push_back(*origin);
    return TrackerOwn(withoutRepeats(apps), withoutRepeats(sites));
}

TrackerPrivacy DesktopTrackerNotifier::privacyFor(const Json& rules) const
{
    return TrackerPrivacy(TrackerRules::fromJson(rules), _judged.keys().keys(), own());
}

QCoro::Task<void> DesktopTrackerNotifier::judgedWritten()
{
    return _judged.written();
}

void DesktopTrackerNotifier::applyRules()
{
    if (_run) {
        const Json rules = _synced.value(kRulesKey);
        _run->setPrivacy(privacyFor(rules));
        forgetNeverTracked(TrackerRules::fromJson(rules));
    }
    publish();
}

void DesktopTrackerNotifier::forgetNeverTracked(const TrackerRules& rules)
{
    if (!_run)
        return;
    // A never rule stops new titles; the ones kept before it, for days, must go as well.
    QStringList apps;
    const QString platform = privacyPlatform();
    for (const TrackerAppRule& rule : rules.apps())
        if (rule.level == TrackerLevel::never && rule.platform == platform)
            apps.push_back(rule.id);
    QStringList domains;
    for (const TrackerSiteRule& rule : rules.sites())
        if (rule.level == TrackerLevel::never && !rule.path)
            domains.push_back(rule.domain);
    if (_run->details().forgetEverywhere(apps, domains))
        writeForgotten();
}

void DesktopTrackerNotifier::writeForgotten()
{
    _forgetUnwritten = true;
    spawn(_run->persist(true), "tracker files");
}

void DesktopTrackerNotifier::applyJudgements(const TrackerJudgements& judgements, const QSet<QString>& keys)
{
    QStringList added;
    for (const TrackerJudgements::App& app : judgements.apps)
        added.push_back(trackerAppKey(app.platform, app.id));
    for (const TrackerJudgements::Site& site : judgements.sites)
        added.push_back(trackerSiteKey(site.domain));
    for (const QString& key : keys)
        added.push_back(key);
    for (const QString& key : added)
        _judged.keys().add(key);
    _judged.save(_deps.files);
    // The synced rules are this user's only once the store read the server: a copy still
    // holding an earlier account's rules is never written over with this user's judgements.
    _heldJudgements.apps.insert(_heldJudgements.apps.end(), judgements.apps.begin(), judgements.apps.end());
    _heldJudgements.sites.insert(_heldJudgements.sites.end(), judgements.sites.begin(), judgements.sites.end());
    mergeHeldJudgements();
    applyRules();
}

void DesktopTrackerNotifier::mergeHeldJudgements()
{
    if (_heldJudgements.isEmpty() || !_synced.ready())
        return;
    const TrackerJudgements judgements = std::exchange(_heldJudgements, TrackerJudgements{});
    const TrackerRules current = TrackerRules::fromJson(_synced.value(kRulesKey));
    // A judgement never beats a rule the user set (withJudgements keeps manual rules).
    const TrackerRules merged = current.withJudgements(judgements).bounded();
    if (merged.toJson().dump() != current.toJson().dump())
        _synced.set(kRulesKey, merged.toJson());
}

std::optional<Json> trackerRulesWithoutOwnAuto(const Json& rules, bool synced, const TrackerOwn& own)
{
    if (!synced)
        return std::nullopt;
    const TrackerRules read = TrackerRules::fromJson(rules);
    const TrackerRules kept = read.withoutAutoRules([&own](const TrackerAppRule& rule) { return own.isApp(rule.id); },
                                                    [&own](const TrackerSiteRule& rule) { return own.isSite(rule.domain); });
    if (kept.isSameObject(read))
        return std::nullopt;
    return kept.toJson();
}

void DesktopTrackerNotifier::dropOwnAutoRules()
{
    const AliveGuard alive = _alive.guard();
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive.isAlive())
            return;
        if (const std::optional<Json> rules = trackerRulesWithoutOwnAuto(_synced.value(kRulesKey), _synced.ready(), own()))
            _synced.set(kRulesKey, *rules);
    });
}

void DesktopTrackerNotifier::rulesChanged()
{
    dropOwnAutoRules();
    applyRules();
}

void DesktopTrackerNotifier::syncedChanged(bool synced)
{
    if (!synced)
        return;
    dropOwnAutoRules();
    mergeHeldJudgements();
}

std::optional<TrackerRules> trackerRulesWithNeverConfirmed(const TrackerRules& rules, const QString& key)
{
    std::vector<TrackerAppRule> apps = rules.apps();
    for (TrackerAppRule& rule : apps)
        if (rule.automatic && rule.platform == privacyPlatform() && trackerAppKey(rule.platform, rule.id) == key) {
            rule.automatic = false;
            return rules.withApps(std::move(apps));
        }
    std::vector<TrackerSiteRule> sites = rules.sites();
    for (TrackerSiteRule& rule : sites)
        if (rule.automatic && QStringLiteral("site:") + rule.label().toLower() == key) {
            rule.automatic = false;
            return rules.withSites(std::move(sites));
        }
    return std::nullopt;
}

void DesktopTrackerNotifier::confirmNever(const QString& key)
{
    if (const std::optional<TrackerRules> rules = trackerRulesWithNeverConfirmed(TrackerRules::fromJson(_synced.value(kRulesKey)), key))
        _synced.set(kRulesKey, rules->toJson());
}

void DesktopTrackerNotifier::neverTrack(const std::optional<QString>& appId, const std::optional<QString>& name,
                                        const std::optional<QString>& domain, TrackerLevel level,
                                        const std::optional<QString>& platform)
{
    TrackerRules rules = TrackerRules::fromJson(_synced.value(kRulesKey));
    if (appId) {
        const QString on = platform ? *platform : privacyPlatform();
        std::optional<QString> shown = name;
        if (!shown)
            if (const std::optional<TrackerAppRule> existing = rules.appRule(on, *appId))
                shown = existing->name;
        rules = rules.withApp(*appId, level, shown, on);
    }
    if (domain)
        rules = rules.withSite(TrackerSiteRule{*domain, std::nullopt, level, false});
    _synced.set(kRulesKey, rules.toJson());
    if (_run && _run->details().forgetEverywhere(appId, domain))
        writeForgotten();
}

QCoro::Task<std::optional<TrackerWendoAnswer>> DesktopTrackerNotifier::askWendo(std::vector<TrackerInstalledApp> apps)
{
    if (!_last.userId)
        co_return std::nullopt;
    _judged.load(*_last.userId, _deps.files, own());
    const TrackerRules rules = TrackerRules::fromJson(_synced.value(kRulesKey));
    const TrackerOwn ownNow = own();
    const QString platform = privacyPlatform();
    std::vector<TrackerClassifiedApp> asked;
    for (const TrackerInstalledApp& app : apps) {
        if (ownNow.isApp(app.id.trimmed().toLower()))
            continue;
        if (const std::optional<TrackerAppRule> rule = rules.appRule(platform, app.id); rule && !rule->automatic)
            continue;
        asked.push_back({app.id, app.name, platform});
    }
    QStringList sites;
    for (const QString& domain : recentDomains()) {
        const QString host = TrackerOwn::ownHost(domain);
        if (!host.isEmpty() && ownNow.isSite(host))
            continue;
        if (const std::optional<TrackerSiteRule> rule = rules.siteRule(domain); rule && !rule->automatic)
            continue;
        sites.push_back(domain);
    }
    if (asked.empty() && sites.isEmpty())
        co_return TrackerWendoAnswer{0, 0};
    if (!_deps.classify)
        co_return std::nullopt;
    const AliveGuard alive = _alive.guard();
    auto classifying = classifyInChunks(_deps.classify, std::move(asked), sites);
    const TrackerJudgements judgements = co_await std::move(classifying);
    if (!alive.isAlive() || judgements.isEmpty())
        co_return std::nullopt;
    QSet<QString> keys;
    for (const TrackerJudgements::App& app : judgements.apps)
        keys.insert(trackerAppKey(app.platform, app.id));
    for (const TrackerJudgements::Site& site : judgements.sites)
        keys.insert(trackerSiteKey(site.domain));
    applyJudgements(judgements, keys);
    TrackerWendoAnswer answer;
    answer.judged = int(judgements.apps.size() + judgements.sites.size());
    for (const TrackerJudgements::App& app : judgements.apps)
        answer.privateCount += app.level != TrackerLevel::track ? 1 : 0;
    for (const TrackerJudgements::Site& site : judgements.sites)
        answer.privateCount += site.level != TrackerLevel::track ? 1 : 0;
    co_return answer;
}

QCoro::Task<TrackerJudgements> DesktopTrackerNotifier::judgeInstalled(std::vector<TrackerInstalledApp> apps)
{
    if (!_last.userId || apps.empty())
        co_return TrackerJudgements{};
    _judged.load(*_last.userId, _deps.files, own());
    const TrackerOwn ownNow = own();
    const QString platform = privacyPlatform();
    std::vector<TrackerClassifiedApp> asked;
    for (const TrackerInstalledApp& app : apps) {
        if (ownNow.isApp(app.id.trimmed().toLower()) || _judged.keys().contains(trackerAppKey(platform, app.id)))
            continue;
        asked.push_back({app.id, app.name, platform});
    }
    if (asked.empty() || !_deps.classify)
        co_return TrackerJudgements{};
    auto classifying = classifyInChunks(_deps.classify, std::move(asked));
    co_return co_await std::move(classifying);
}

QStringList DesktopTrackerNotifier::recentDomains() const
{
    if (!_run)
        return {};
    QStringList domains = _run->details().recentDomains();
    while (domains.size() > 8)
        domains.removeLast();
    return domains;
}

QCoro::Task<void> DesktopTrackerNotifier::notedNotWork(const TimeEntry& entry)
{
    if (entry.apps.empty() || !entry.apps.front().appId)
        co_return;
    co_await countNotWork(*entry.apps.front().appId, entry.apps.front().name);
}

QCoro::Task<void> DesktopTrackerNotifier::notedNotWork(const TrackerBlock& block)
{
    if (block.apps.empty())
        co_return;
    co_await countNotWork(block.apps.front().appId, block.apps.front().name);
}

namespace {

Json readNotWorkCounts(Preferences& device)
{
    const std::optional<QString> stored = device.getString(QString::fromLatin1(kTrackerNotWorkCounts));
    if (!stored)
        return Json::object();
    std::optional<Json> decoded = parseJson(*stored);
    return decoded && decoded->is_object() ? std::move(*decoded) : Json::object();
}

} // namespace

QCoro::Task<void> DesktopTrackerNotifier::countNotWork(QString appId, QString name)
{
    if (!_deps.device)
        co_return;
    Json counts = readNotWorkCounts(*_deps.device);
    const std::string id = appId.toStdString();
    qint64 n = 0;
    if (const auto found = counts.find(id); found != counts.end() && found->is_number() && std::isfinite(found->get<double>()))
        n = qint64(std::trunc(found->get<double>()));
    counts[id] = n + 1;
    _deps.device->setString(QString::fromLatin1(kTrackerNotWorkCounts), QString::fromStdString(counts.dump()));
    if (n + 1 < 2)
        co_return;
    const TrackerRules rules = TrackerRules::fromJson(_synced.value(kRulesKey));
    for (const TrackerAppRule& rule : rules.apps())
        if (rule.id == appId)
            co_return;
    DesktopTrackerState next = state();
    next.neverOffer = TrackerNeverOffer{appId, name};
    setState(next);
}

void DesktopTrackerNotifier::answerNeverOffer(bool yes)
{
    DesktopTrackerState next = state();
    const std::optional<TrackerNeverOffer> offer = std::exchange(next.neverOffer, std::nullopt);
    setState(next);
    if (!offer)
        return;
    if (_deps.device) {
        // The offer comes back only after many more marks.
        Json counts = readNotWorkCounts(*_deps.device);
        counts[offer->appId.toStdString()] = -100;
        _deps.device->setString(QString::fromLatin1(kTrackerNotWorkCounts), QString::fromStdString(counts.dump()));
    }
    if (yes)
        neverTrack(offer->appId, offer->appName, std::nullopt, TrackerLevel::never, privacyPlatform());
}

} // namespace tolvik
