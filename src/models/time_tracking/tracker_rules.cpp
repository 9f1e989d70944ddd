#include "models/time_tracking/tracker_rules.h"

#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {

namespace {

// A text whose trimmed form is not empty, kept untrimmed.
std::optional<QString> trackerRuleText(const Json& item, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(item, key);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

TrackerLevel trackerRuleLevel(const Json& item)
{
    const Json* value = JsonRead::field(item, "level");
    return (value ? trackerLevelFromWire(*value) : std::nullopt).value_or(TrackerLevel::never);
}

bool trackerRuleAuto(const Json& item)
{
    const Json* value = JsonRead::field(item, "auto");
    return value && value->is_boolean() && value->get<bool>();
}

template<typename Read>
void forEachTrackerRuleRow(const Json& value, std::string_view key, Read read)
{
    const Json* list = JsonRead::field(value, key);
    if (!list || !list->is_array())
        return;
    for (const Json& item : *list)
        if (item.is_object())
            read(item);
}

Json trackerAppRuleJson(const TrackerAppRule& rule)
{
    Json json{{"id", rule.id}, {"platform", rule.platform}};
    if (rule.name)
        json["name"] = *rule.name;
    json["level"] = trackerLevelWire(rule.level);
    if (rule.automatic)
        json["auto"] = true;
    return json;
}

Json trackerSiteRuleJson(const TrackerSiteRule& rule)
{
    Json json{{"domain", rule.domain}};
    if (rule.path)
        json["path"] = *rule.path;
    json["level"] = trackerLevelWire(rule.level);
    if (rule.automatic)
        json["auto"] = true;
    return json;
}

bool sameTrackerApp(const TrackerAppRule& rule, const QString& platform, const QString& id)
{
    return rule.platform == platform && rule.id.toLower() == id.toLower();
}

// Every rule of the same app replaced in its place, or the rule appended.
std::vector<TrackerAppRule> withAppRuleIn(std::vector<TrackerAppRule> apps, const TrackerAppRule& made)
{
    bool replaced = false;
    for (TrackerAppRule& rule : apps)
        if (sameTrackerApp(rule, made.platform, made.id)) {
            rule = made;
            replaced = true;
        }
    if (!replaced)
        apps.push_back(made);
    return apps;
}

qint64 trackerJsonBytes(const Json& json)
{
    return toJsonBytes(json).size();
}

QString trackerCounted(qsizetype count, const char* word)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(word) + (count == 1 ? "" : "s");
}

// A scheme the user typed in front of a host: "javascript:", "mailto:" and
// the like are not sites, while "example.org:8080" is a host with a port.
bool typedNamesOtherScheme(const QString& text)
{
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator >= 0) {
        const QString scheme = text.left(separator).toLower();
        return scheme != u"http" && scheme != u"https";
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0 && slash < colon)
        return false;
    const QString port = text.mid(colon + 1, slash < 0 ? -1 : slash - colon - 1);
    return !std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString trackerLevelWire(TrackerLevel level)
{
    switch (level) {
    case TrackerLevel::track:
        return QStringLiteral("track");
    case TrackerLevel::hide:
        return QStringLiteral("hide");
    case TrackerLevel::never:
        break;
    }
    return QStringLiteral("never");
}

std::optional<TrackerLevel> trackerLevelFromWire(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "track")
        return TrackerLevel::track;
    if (text == "hide")
        return TrackerLevel::hide;
    if (text == "never")
        return TrackerLevel::never;
    return std::nullopt;
}

TrackerLevel mostRestrictive(TrackerLevel a, TrackerLevel b)
{
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

std::optional<TrackerSiteRule> TrackerSiteRule::fromTyped(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty() || typedNamesOtherScheme(text))
        return std::nullopt;
    if (const qsizetype separator = text.indexOf(QLatin1String("://")); separator >= 0)
        text = text.mid(separator + 3);
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    QString host = slash < 0 ? text : text.left(slash);
    std::optional<QString> path;
    if (slash >= 0)
        path = text.mid(slash);
    if (const qsizetype colon = host.indexOf(QLatin1Char(':')); colon >= 0)
        host.truncate(colon);
    host = host.toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    if (path) {
        const auto cut = std::find_if(path->begin(), path->end(), [](QChar c) { return c == u'?' || c == u'#'; });
        path->truncate(cut - path->begin());
        if (path->size() < 2)
            path.reset();
    }
    if (host.isEmpty() || std::any_of(host.begin(), host.end(), [](QChar c) { return c.isSpace(); })
        || !host.contains(QLatin1Char('.')))
        return std::nullopt;
    return TrackerSiteRule{host, path, TrackerLevel::never, false};
}

TrackerJudgements TrackerJudgements::fromJson(const Json& answer, const QHash<QString, QString>& names)
{
    TrackerJudgements judgements;
    forEachTrackerRuleRow(answer, "apps", [&](const Json& item) {
        const std::optional<QString> id = JsonRead::text(item, "id");
        const std::optional<QString> platform = JsonRead::text(item, "platform");
        const Json* levelValue = JsonRead::field(item, "level");
        const std::optional<TrackerLevel> level = levelValue ? trackerLevelFromWire(*levelValue) : std::nullopt;
        if (!id || id->isEmpty() || !platform || !level)
            return;
        const auto name = names.constFind(*platform + QLatin1Char('|') + *id);
        judgements.apps.push_back(
            {*id, *level, name != names.constEnd() ? std::optional<QString>(*name) : std::nullopt, *platform});
    });
    forEachTrackerRuleRow(answer, "sites", [&](const Json& item) {
        const std::optional<QString> domain = JsonRead::text(item, "domain");
        const Json* levelValue = JsonRead::field(item, "level");
        const std::optional<TrackerLevel> level = levelValue ? trackerLevelFromWire(*levelValue) : std::nullopt;
        if (domain && !domain->isEmpty() && level)
            judgements.sites.push_back({*domain, *level});
    });
    return judgements;
}

TrackerRules::TrackerRules() : _data(std::make_shared<const Data>()) {}

TrackerRules::TrackerRules(std::vector<TrackerAppRule> apps, std::vector<TrackerSiteRule> sites,
                           std::vector<TrackerProfileRule> profiles, QStringList personalRepos)
    : _data(std::make_shared<const Data>(
          Data{std::move(apps), std::move(sites), std::move(profiles), std::move(personalRepos)}))
{
}

bool TrackerRules::operator==(const TrackerRules& other) const
{
    return isSameObject(other)
           || (apps() == other.apps() && sites() == other.sites() && profiles() == other.profiles()
               && personalRepos() == other.personalRepos());
}

TrackerRules TrackerRules::fromJson(const Json& value)
{
    Data data;
    forEachTrackerRuleRow(value, "apps", [&](const Json& item) {
        const std::optional<QString> id = trackerRuleText(item, "id");
        const std::optional<QString> platform = trackerRuleText(item, "platform");
        if (id && platform)
            data.apps.push_back({*id, *platform, trackerRuleText(item, "name"), trackerRuleLevel(item), trackerRuleAuto(item)});
    });
    forEachTrackerRuleRow(value, "sites", [&](const Json& item) {
        if (const std::optional<QString> domain = trackerRuleText(item, "domain"))
            data.sites.push_back({*domain, trackerRuleText(item, "path"), trackerRuleLevel(item), trackerRuleAuto(item)});
    });
    forEachTrackerRuleRow(value, "profiles", [&](const Json& item) {
        const std::optional<QString> browser = trackerRuleText(item, "browser");
        const std::optional<QString> profile = trackerRuleText(item, "profile");
        if (browser && profile)
            data.profiles.push_back({*browser, *profile, trackerRuleLevel(item)});
    });
    if (const Json* repos = JsonRead::field(value, "personalRepos"); repos && repos->is_array())
        for (const Json& item : *repos)
            if (const std::optional<QString> folder = JsonRead::text(item); folder && !folder->trimmed().isEmpty())
                data.personalRepos.append(*folder);
    return TrackerRules(std::make_shared<const Data>(std::move(data)));
}

Json TrackerRules::toJson() const
{
    Json apps = Json::array();
    for (const TrackerAppRule& rule : this->apps())
        apps.push_back(trackerAppRuleJson(rule));
    Json sites = Json::array();
    for (const TrackerSiteRule& rule : this->sites())
        sites.push_back(trackerSiteRuleJson(rule));
    Json profiles = Json::array();
    for (const TrackerProfileRule& rule : this->profiles())
        profiles.push_back(Json{{"browser", rule.browser}, {"profile", rule.profile}, {"level", trackerLevelWire(rule.level)}});
    Json repos = Json::array();
    for (const QString& folder : personalRepos())
        repos.push_back(folder);
    return Json{{"apps", std::move(apps)}, {"sites", std::move(sites)}, {"profiles", std::move(profiles)},
                {"personalRepos", std::move(repos)}};
}

TrackerRules TrackerRules::withApps(std::vector<TrackerAppRule> apps) const
{
    Data data = *_data;
    data.apps = std::move(apps);
    return TrackerRules(std::make_shared<const Data>(std::move(data)));
}

TrackerRules TrackerRules::withSites(std::vector<TrackerSiteRule> sites) const
{
    Data data = *_data;
    data.sites = std::move(sites);
    return TrackerRules(std::make_shared<const Data>(std::move(data)));
}

TrackerRules TrackerRules::withProfiles(std::vector<TrackerProfileRule> profiles) const
{
    Data data = *_data;
    data.profiles = std::move(profiles);
    return TrackerRules(std::make_shared<const Data>(std::move(data)));
}

TrackerRules TrackerRules::withPersonalRepos(QStringList folders) const
{
    Data data = *_data;
    data.personalRepos = std::move(folders);
    return TrackerRules(std::make_shared<const Data>(std::move(data)));
}

std::optional<TrackerAppRule> TrackerRules::appRule(const QString& platform, const QString& id) const
{
    for (const TrackerAppRule& rule : apps())
        if (sameTrackerApp(rule, platform, id))
            return rule;
    return std::nullopt;
}

std::optional<TrackerSiteRule> TrackerRules::siteRule(const QString& domain) const
{
    const QString wanted = domain.toLower();
    for (const TrackerSiteRule& rule : sites())
        if (!rule.path && rule.domain.toLower() == wanted)
            return rule;
    return std::nullopt;
}

TrackerRules TrackerRules::withApp(const QString& id, TrackerLevel level, const std::optional<QString>& name,
                                   const QString& platform) const
{
    TrackerAppRule made{id, platform, name, level, false};
    if (!made.name)
        if (const std::optional<TrackerAppRule> existing = appRule(platform, id))
            made.name = existing->name;
    return withApps(withAppRuleIn(apps(), made));
}

TrackerRules TrackerRules::withSite(const TrackerSiteRule& rule) const
{
    std::vector<TrackerSiteRule> sites = this->sites();
    bool replaced = false;
    for (TrackerSiteRule& existing : sites)
        if (existing.domain == rule.domain && existing.path == rule.path) {
            existing = rule;
            replaced = true;
        }
    if (!replaced)
        sites.push_back(rule);
    return withSites(std::move(sites));
}

TrackerRules TrackerRules::withJudgements(const TrackerJudgements& judgements) const
{
    TrackerRules rules = *this;
    for (const TrackerJudgements::App& judged : judgements.apps) {
        const std::optional<TrackerAppRule> existing = rules.appRule(judged.platform, judged.id);
        if (existing && (!existing->automatic || existing->level == judged.level))
            continue;
        if (judged.level == TrackerLevel::track) {
            if (!existing)
                continue;
            // The one rule appRule found: the first of that app.
            std::vector<TrackerAppRule> apps = rules.apps();
            const auto found = std::find_if(apps.begin(), apps.end(), [&](const TrackerAppRule& rule) {
                return sameTrackerApp(rule, judged.platform, judged.id);
            });
            apps.erase(found);
            rules = rules.withApps(std::move(apps));
            continue;
        }
        TrackerAppRule made{existing ? existing->id : judged.id, judged.platform,
                            judged.name ? judged.name : (existing ? existing->name : std::nullopt), judged.level, true};
        rules = rules.withApps(withAppRuleIn(rules.apps(), made));
    }
    for (const TrackerJudgements::Site& judged : judgements.sites) {
        const std::optional<TrackerSiteRule> existing = rules.siteRule(judged.domain);
        if (existing && (!existing->automatic || existing->level == judged.level))
            continue;
        if (judged.level == TrackerLevel::track) {
            if (!existing)
                continue;
            std::vector<TrackerSiteRule> sites = rules.sites();
            const QString wanted = judged.domain.toLower();
            const auto found = std::find_if(sites.begin(), sites.end(), [&](const TrackerSiteRule& rule) {
                return !rule.path && rule.domain.toLower() == wanted;
            });
            sites.erase(found);
            rules = rules.withSites(std::move(sites));
            continue;
        }
        rules = rules.withSite({existing ? existing->domain : judged.domain, std::nullopt, judged.level, true});
    }
    return rules;
}

TrackerRules TrackerRules::withoutAutoRules(const AppTest& appTest, const SiteTest& siteTest) const
{
    std::vector<TrackerAppRule> apps;
    std::vector<TrackerSiteRule> sites;
    bool dropped = false;
    for (const TrackerAppRule& rule : this->apps()) {
        if (rule.automatic && appTest && appTest(rule))
            dropped = true;
        else
            apps.push_back(rule);
    }
    for (const TrackerSiteRule& rule : this->sites()) {
        if (rule.automatic && siteTest && siteTest(rule))
            dropped = true;
        else
            sites.push_back(rule);
    }
    if (!dropped)
        return *this;
    Data data = *_data;
    data.apps = std::move(apps);
    data.sites = std::move(sites);
    return TrackerRules(std::make_shared<const Data>(std::move(data)));
}

qint64 TrackerRules::bytes() const
{
    return trackerJsonBytes(toJson());
}

TrackerRules TrackerRules::bounded() const
{
    qint64 total = bytes();
    if (total <= kMaxBytes)
        return *this;
    // Each drop takes the element and, while others stay, one comma: the sum
    // stays the exact size of the compact text without writing it again.
    const auto dropFrom = [&total](const auto& list, const auto& droppable, const auto& encode) {
        std::vector<std::decay_t<decltype(list.front())>> kept;
        qsizetype left = qsizetype(list.size());
        for (const auto& rule : list) {
            if (total > kMaxBytes && droppable(rule)) {
                total -= trackerJsonBytes(encode(rule)) + (left > 1 ? 1 : 0);
                --left;
                continue;
            }
            kept.push_back(rule);
        }
        return kept;
    };
    Data data = *_data;
    data.apps = dropFrom(
        data.apps, [](const TrackerAppRule& rule) { return rule.automatic && rule.level == TrackerLevel::hide; },
        trackerAppRuleJson);
    data.sites = dropFrom(
        data.sites, [](const TrackerSiteRule& rule) { return rule.automatic && rule.level == TrackerLevel::hide; },
        trackerSiteRuleJson);
    return TrackerRules(std::make_shared<const Data>(std::move(data)));
}

QString TrackerRules::summary() const
{
    const auto neverCount = [](const auto& list) {
        return std::count_if(list.begin(), list.end(), [](const auto& rule) { return rule.level == TrackerLevel::never; });
    };
    const auto hideCount = [](const auto& list) {
        return std::count_if(list.begin(), list.end(), [](const auto& rule) { return rule.level == TrackerLevel::hide; });
    };
    QStringList parts;
    if (const auto count = neverCount(apps()); count > 0)
        parts << trackerCounted(count, "app");
    if (const auto count = neverCount(sites()); count > 0)
        parts << trackerCounted(count, "site");
    for (const TrackerProfileRule& rule : profiles())
        if (rule.level == TrackerLevel::never)
            parts << rule.browser + QStringLiteral(" \"") + rule.profile + QLatin1Char('"');
    QString first;
    if (parts.isEmpty()) {
        first = QStringLiteral("Private windows only.");
    } else {
        parts << QStringLiteral("private windows");
        const QString last = parts.takeLast();
        first = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last + QLatin1Char('.');
    }
    const auto hidden = hideCount(apps()) + hideCount(sites()) + hideCount(profiles());
    if (hidden == 0)
        return first;
    return first + QLatin1Char(' ') + QString::number(hidden) + QStringLiteral(" set to Hide details.");
}

} // namespace tolvik
