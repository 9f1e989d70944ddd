#include "models/time_tracking/tracker_rules.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kMac = QStringLiteral("macos");

TrackerAppRule autoApp(const QString& id, TrackerLevel level, std::optional<QString> name = std::nullopt)
{
    return {id, kMac, std::move(name), level, true};
}

TrackerSiteRule site(const QString& domain, TrackerLevel level, bool automatic = false,
                     std::optional<QString> path = std::nullopt)
{
    return {domain, std::move(path), level, automatic};
}

struct RulesReadCase
{
    const char* what;
    Json value;
    std::size_t apps;
    std::size_t sites;
};

TEST(TrackerRulesJson, UnusableRowsAreSkippedAndOddValuesReadSafely)
{
    const Json appRow{{"id", "com.example.app"}, {"platform", "macos"}, {"level", "hide"}};
    const std::vector<RulesReadCase> cases = {
        {"no \"apps\"", Json{{"sites", Json::array()}}, 0, 0},
        {"\"apps\" an object", Json{{"apps", appRow}}, 0, 0},
        {"a blank app id", Json{{"apps", Json::array({Json{{"id", "  "}, {"platform", "macos"}}, appRow})}}, 1, 0},
        {"an app without platform", Json{{"apps", Json::array({Json{{"id", "a"}}})}}, 0, 0},
        {"elements that are not objects", Json{{"apps", Json::array({"x", 3, appRow})}, {"sites", Json::array({nullptr})}}, 1, 0},
        {"a site without domain", Json{{"sites", Json::array({Json{{"path", "/a"}}, Json{{"domain", "a.org"}}})}}, 0, 1},
        {"not an object at all", Json::array({appRow}), 0, 0},
    };
    for (const RulesReadCase& c : cases) {
        const TrackerRules rules = TrackerRules::fromJson(c.value);
        EXPECT_EQ(rules.apps().size(), c.apps) << c.what;
        EXPECT_EQ(rules.sites().size(), c.sites) << c.what;
    }

    const TrackerRules odd = TrackerRules::fromJson(Json{
        {"apps", Json::array({Json{{"id", " Com.Example "}, {"platform", "macos"}, {"name", " "}, {"level", "hide"}, {"auto", "true"}}})},
        {"sites", Json::array({Json{{"domain", "example.org"}, {"path", " "}, {"level", "loud"}, {"auto", true}},
                               Json{{"domain", "b.org"}, {"level", 2}}})},
        {"profiles", Json::array({Json{{"browser", "Chrome"}, {"profile", "Work"}}, Json{{"browser", "Chrome"}}})},
        {"personalRepos", Json::array({"/home/me/dots", " ", 4})}});
    ASSERT_EQ(odd.apps().size(), 1u);
    EXPECT_EQ(odd.apps()[0].id, QStringLiteral(" Com.Example ")) << "a usable text is kept untrimmed";
    EXPECT_FALSE(odd.apps()[0].name) << "a blank name reads as absent";
    EXPECT_FALSE(odd.apps()[0].automatic) << "\"auto\": \"true\" is a manual rule";
    ASSERT_EQ(odd.sites().size(), 2u);
    EXPECT_EQ(odd.sites()[0].level, TrackerLevel::never) << "an unknown level reads as never";
    EXPECT_FALSE(odd.sites()[0].path);
    EXPECT_TRUE(odd.sites()[0].automatic);
    EXPECT_EQ(odd.sites()[1].level, TrackerLevel::never);
    ASSERT_EQ(odd.profiles().size(), 1u);
    EXPECT_EQ(odd.profiles()[0].level, TrackerLevel::never);
    EXPECT_EQ(odd.personalRepos(), QStringList{QStringLiteral("/home/me/dots")});
}

TEST(TrackerRulesJson, WritesOnlyWhatIsSetAndReadsBackEqual)
{
    const TrackerRules rules({{QStringLiteral("com.example.mail"), kMac, std::nullopt, TrackerLevel::never, false},
                              autoApp(QStringLiteral("com.example.game"), TrackerLevel::hide, QStringLiteral("Game"))},
                             {site(QStringLiteral("example.org"), TrackerLevel::hide, false, QStringLiteral("/docs"))},
                             {{QStringLiteral("Chrome"), QStringLiteral("Home"), TrackerLevel::never}}, {QStringLiteral("/src/own")});
    const Json written = rules.toJson();
    EXPECT_EQ(toJsonString(written),
              QStringLiteral(R"({"apps":[{"id":"com.example.mail","platform":"macos","level":"never"},)"
                             R"({"id":"com.example.game","platform":"macos","name":"Game","level":"hide","auto":true}],)"
                             R"("sites":[{"domain":"example.org","path":"/docs","level":"hide"}],)"
                             R"("profiles":[{"browser":"Chrome","profile":"Home","level":"never"}],"personalRepos":["/src/own"]})"));
    EXPECT_EQ(TrackerRules::fromJson(written), rules);
    EXPECT_EQ(rules.bytes(), toJsonBytes(written).size());
}

TEST(TrackerRulesLookup, AppsIgnoreCaseOnOnePlatformAndSiteRulesWithAPathAreNotFound)
{
    const TrackerRules rules({{QStringLiteral("Com.Example.App"), kMac, QStringLiteral("App"), TrackerLevel::hide, false}},
                             {site(QStringLiteral("example.org"), TrackerLevel::never, false, QStringLiteral("/docs")),
                              site(QStringLiteral("Example.com"), TrackerLevel::hide)});
    EXPECT_TRUE(rules.appRule(kMac, QStringLiteral("com.example.app")));
    EXPECT_FALSE(rules.appRule(QStringLiteral("windows"), QStringLiteral("com.example.app")));
    EXPECT_FALSE(rules.siteRule(QStringLiteral("example.org")));
    EXPECT_TRUE(rules.siteRule(QStringLiteral("EXAMPLE.com")));

    const TrackerRules renamed = rules.withApp(QStringLiteral("com.example.APP"), TrackerLevel::never, std::nullopt, kMac);
    ASSERT_EQ(renamed.apps().size(), 1u) << "replaced in its place";
    EXPECT_EQ(renamed.apps()[0].id, QStringLiteral("com.example.APP"));
    EXPECT_EQ(renamed.apps()[0].name, QStringLiteral("App")) << "the name of the rule it replaces";
    EXPECT_EQ(rules.apps()[0].level, TrackerLevel::hide) << "the rules it came from are unchanged";
    EXPECT_EQ(rules.withApp(QStringLiteral("x"), TrackerLevel::hide, std::nullopt, QStringLiteral("windows")).apps().size(), 2u);

    const TrackerRules sites = rules.withSite(site(QStringLiteral("example.org"), TrackerLevel::track, false, QStringLiteral("/docs")))
                                   .withSite(site(QStringLiteral("example.org"), TrackerLevel::hide))
                                   .withSite(site(QStringLiteral("example.org"), TrackerLevel::track, false, QStringLiteral("/Docs")));
    ASSERT_EQ(sites.sites().size(), 4u);
    EXPECT_EQ(sites.sites()[0].level, TrackerLevel::track);
    EXPECT_EQ(sites.sites()[2].label(), QStringLiteral("example.org"));
    EXPECT_EQ(sites.sites()[3].label(), QStringLiteral("example.org/Docs")) << "paths compare with their case";
    const TrackerSiteRule chosen = site(QStringLiteral("a.org"), TrackerLevel::never, true).at(TrackerLevel::hide);
    EXPECT_EQ(chosen, site(QStringLiteral("a.org"), TrackerLevel::hide));
}

TEST(TrackerSiteRuleTyped, KeepsTheHostAndPathAndRefusesWhatIsNoHost)
{
    const std::optional<TrackerSiteRule> typed = TrackerSiteRule::fromTyped(QStringLiteral("  https://www.Example.org:8080/Docs/?q=1#x "));
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, site(QStringLiteral("example.org"), TrackerLevel::never, false, QStringLiteral("/Docs/")));

    struct Case
    {
        const char* typed;
        std::optional<const char*> domain;
        std::optional<const char*> path;
    };
    const std::vector<Case> cases = {
        {"example.org/", "example.org", std::nullopt},
        {"example.org/#top", "example.org", std::nullopt},
        {"WWW.news.example:443", "news.example", std::nullopt},
        {"http://docs.example.org/a/B", "docs.example.org", "/a/B"},
        {"localhost", std::nullopt, std::nullopt},
        {"localhost:3000/x", std::nullopt, std::nullopt},
        {"my site.org", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"https:///docs", std::nullopt, std::nullopt},
        {"javascript:alert(document.domain)", std::nullopt, std::nullopt},
        {"javascript://a.example/%0aalert(1)", std::nullopt, std::nullopt},
        {"file:///etc/passwd", std::nullopt, std::nullopt},
        {"file://server.example/share", std::nullopt, std::nullopt},
        {"mailto:me@example.org", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<TrackerSiteRule> rule = TrackerSiteRule::fromTyped(QString::fromUtf8(c.typed));
        ASSERT_EQ(rule.has_value(), c.domain.has_value()) << c.typed;
        if (!rule)
            continue;
        EXPECT_EQ(rule->domain, QString::fromUtf8(*c.domain)) << c.typed;
        EXPECT_EQ(rule->path, c.path ? std::optional<QString>(QString::fromUtf8(*c.path)) : std::nullopt) << c.typed;
        EXPECT_FALSE(rule->automatic);
    }
}

TEST(TrackerRulesJudgements, TheUsersRulesWinAndTheServerOnlyMovesItsOwn)
{
    const TrackerRules rules({{QStringLiteral("com.example.mail"), kMac, QStringLiteral("Mail"), TrackerLevel::never, false},
                              autoApp(QStringLiteral("com.example.notes"), TrackerLevel::hide),
                              autoApp(QStringLiteral("Com.Example.Game"), TrackerLevel::never, QStringLiteral("Game")),
                              autoApp(QStringLiteral("com.example.chat"), TrackerLevel::hide)},
                             {site(QStringLiteral("news.example"), TrackerLevel::never, true),
                              site(QStringLiteral("gone.example"), TrackerLevel::hide, true),
                              site(QStringLiteral("gone.example"), TrackerLevel::hide, true, QStringLiteral("/kept")),
                              site(QStringLiteral("shop.example"), TrackerLevel::hide, false)});
    TrackerJudgements judged;
    judged.apps = {{QStringLiteral("com.example.mail"), TrackerLevel::track, std::nullopt, kMac},
                   {QStringLiteral("com.example.notes"), TrackerLevel::track, std::nullopt, kMac},
                   {QStringLiteral("com.example.new"), TrackerLevel::track, std::nullopt, kMac},
                   {QStringLiteral("com.example.game"), TrackerLevel::hide, std::nullopt, kMac},
                   {QStringLiteral("com.example.chat"), TrackerLevel::hide, QStringLiteral("Chat"), kMac},
                   {QStringLiteral("com.example.video"), TrackerLevel::never, QStringLiteral("Video"), kMac}};
    judged.sites = {{QStringLiteral("News.example"), TrackerLevel::hide},
                    {QStringLiteral("shop.example"), TrackerLevel::never},
                    {QStringLiteral("fresh.example"), TrackerLevel::never},
                    {QStringLiteral("plain.example"), TrackerLevel::track},
                    {QStringLiteral("Gone.example"), TrackerLevel::track}};
    const TrackerRules merged = rules.withJudgements(judged);

    const std::vector<TrackerAppRule> expectedApps = {
        {QStringLiteral("com.example.mail"), kMac, QStringLiteral("Mail"), TrackerLevel::never, false},
        autoApp(QStringLiteral("Com.Example.Game"), TrackerLevel::hide, QStringLiteral("Game")),
        autoApp(QStringLiteral("com.example.chat"), TrackerLevel::hide),
        autoApp(QStringLiteral("com.example.video"), TrackerLevel::never, QStringLiteral("Video"))};
    EXPECT_EQ(merged.apps(), expectedApps)
        << "a manual rule stays, track removes an automatic rule and adds none, hide replaces in place keeping the id "
           "and name, an equal level changes nothing, a new never rule is appended";
    const std::vector<TrackerSiteRule> expectedSites = {site(QStringLiteral("news.example"), TrackerLevel::hide, true),
                                                        site(QStringLiteral("gone.example"), TrackerLevel::hide, true,
                                                             QStringLiteral("/kept")),
                                                        site(QStringLiteral("shop.example"), TrackerLevel::hide, false),
                                                        site(QStringLiteral("fresh.example"), TrackerLevel::never, true)};
    EXPECT_EQ(merged.sites(), expectedSites) << "track removes only the path-less automatic rule of the site";
}

TEST(TrackerJudgementsJson, RowsWithoutAKnownLevelAreSkipped)
{
    const Json answer{{"apps", Json::array({Json{{"id", "a"}, {"platform", "macos"}, {"level", "never"}},
                                            Json{{"id", ""}, {"platform", "macos"}, {"level", "hide"}},
                                            Json{{"id", "b"}, {"level", "hide"}},
                                            Json{{"id", "c"}, {"platform", "macos"}, {"level", "ignore"}}, "x"})},
                      {"sites", Json::array({Json{{"domain", "a.org"}, {"level", "loud"}}, Json{{"domain", "b.org"}, {"level", "hide"}}})}};
    const TrackerJudgements judged = TrackerJudgements::fromJson(answer, {{QStringLiteral("macos|a"), QStringLiteral("App A")}});
    ASSERT_EQ(judged.apps.size(), 1u);
    EXPECT_EQ(judged.apps[0], (TrackerJudgements::App{QStringLiteral("a"), TrackerLevel::never, QStringLiteral("App A"), kMac}));
    ASSERT_EQ(judged.sites.size(), 1u);
    EXPECT_EQ(judged.sites[0].domain, QStringLiteral("b.org"));
    EXPECT_TRUE(TrackerJudgements::fromJson(Json{{"apps", Json::object()}}, {}).isEmpty());
}

TEST(TrackerRulesAutoRules, DroppingNothingHandsBackTheSameObject)
{
    const TrackerRules rules({autoApp(QStringLiteral("tolvik.desktop"), TrackerLevel::never),
                              {QStringLiteral("tolvik.desktop"), QStringLiteral("windows"), std::nullopt, TrackerLevel::never, false}},
                             {site(QStringLiteral("tolvik.example"), TrackerLevel::hide, true), site(QStringLiteral("tolvik.example"), TrackerLevel::hide)});
    const TrackerRules same = rules.withoutAutoRules([](const TrackerAppRule&) { return false; },
                                                     [](const TrackerSiteRule&) { return false; });
    EXPECT_TRUE(same.isSameObject(rules));
    const TrackerRules cleaned = rules.withoutAutoRules(
        [](const TrackerAppRule& rule) { return rule.id == u"tolvik.desktop"; },
        [](const TrackerSiteRule& rule) { return rule.domain == u"tolvik.example"; });
    EXPECT_FALSE(cleaned.isSameObject(rules));
    EXPECT_EQ(cleaned.apps().size(), 1u) << "the manual rule stays";
    EXPECT_EQ(cleaned.sites().size(), 1u);
    EXPECT_FALSE(cleaned.sites()[0].automatic);
}

// `count` automatic app rules of one level, oldest first.
std::vector<TrackerAppRule> manyAutoApps(int count, TrackerLevel level, const char* prefix)
{
    std::vector<TrackerAppRule> apps;
    for (int i = 0; i < count; ++i)
        apps.push_back(autoApp(QStringLiteral("%1.%2").arg(QLatin1String(prefix)).arg(i, 4, 10, QLatin1Char('0')), level));
    return apps;
}

TEST(TrackerRulesBound, DropsTheOldestAutomaticHideAppsFirstAndNeverWhatMustStay)
{
    // Only never rules and manual ones: nothing may go, so the rules stay over the bound.
    std::vector<TrackerAppRule> kept = manyAutoApps(250, TrackerLevel::never, "com.example.never");
    kept.push_back({QStringLiteral("com.example.manual"), kMac, std::nullopt, TrackerLevel::hide, false});
    const TrackerRules stuck(kept, {site(QStringLiteral("a.example"), TrackerLevel::hide)});
    ASSERT_GT(stuck.bytes(), TrackerRules::kMaxBytes);
    EXPECT_EQ(stuck.bounded(), stuck);

    std::vector<TrackerAppRule> apps = manyAutoApps(150, TrackerLevel::hide, "com.example.hide");
    const std::vector<TrackerAppRule> never = manyAutoApps(100, TrackerLevel::never, "com.example.never");
    apps.insert(apps.begin() + 75, never.begin(), never.end());
    const std::vector<TrackerSiteRule> sites = {site(QStringLiteral("a.example"), TrackerLevel::hide, true)};
    const TrackerRules over(apps, sites);
    ASSERT_GT(over.bytes(), TrackerRules::kMaxBytes);
    const TrackerRules cut = over.bounded();
    EXPECT_LE(cut.bytes(), TrackerRules::kMaxBytes);
    EXPECT_EQ(cut.sites().size(), 1u) << "site rules go only when no automatic hide app rule is left";
    const auto hideIds = [](const TrackerRules& of) {
        QStringList ids;
        for (const TrackerAppRule& rule : of.apps())
            if (rule.level == TrackerLevel::hide)
                ids << rule.id;
        return ids;
    };
    const qsizetype dropped = hideIds(over).size() - hideIds(cut).size();
    ASSERT_GT(dropped, 0);
    EXPECT_EQ(hideIds(cut), hideIds(over).mid(dropped)) << "the oldest hide rules went";
    EXPECT_EQ(cut.apps().size(), over.apps().size() - std::size_t(dropped)) << "every never rule stays";
    // Not one rule more than needed: with one fewer dropped the rules are over the bound.
    std::vector<TrackerAppRule> oneFewer;
    qsizetype skipped = 0;
    for (const TrackerAppRule& rule : over.apps()) {
        if (rule.level == TrackerLevel::hide && skipped < dropped - 1) {
            ++skipped;
            continue;
        }
        oneFewer.push_back(rule);
    }
    EXPECT_GT(over.withApps(oneFewer).bytes(), TrackerRules::kMaxBytes);

    // Without hide app rules left, the oldest automatic hide sites go.
    std::vector<TrackerSiteRule> hiddenSites;
    for (int i = 0; i < 300; ++i)
        hiddenSites.push_back(site(QStringLiteral("s%1.example.org").arg(i), TrackerLevel::hide, true));
    hiddenSites.push_back(site(QStringLiteral("kept.example.org"), TrackerLevel::never, true));
    const TrackerRules siteHeavy({}, hiddenSites);
    const TrackerRules siteCut = siteHeavy.bounded();
    EXPECT_LE(siteCut.bytes(), TrackerRules::kMaxBytes);
    EXPECT_EQ(siteCut.sites().back().domain, QStringLiteral("kept.example.org"));
    EXPECT_NE(siteCut.sites().front().domain, QStringLiteral("s0.example.org"));

    const TrackerRules small(manyAutoApps(3, TrackerLevel::hide, "a"), {});
    EXPECT_TRUE(small.bounded().isSameObject(small));
}

TEST(TrackerRulesSummary, SentencesCountNeverAndHiddenRules)
{
    EXPECT_EQ(TrackerRules().summary(), QStringLiteral("Private windows only."));
    EXPECT_EQ(TrackerRules({autoApp(QStringLiteral("a"), TrackerLevel::never)}, {}).summary(),
              QStringLiteral("1 app and private windows."));
    EXPECT_EQ(TrackerRules({}, {site(QStringLiteral("a.org"), TrackerLevel::hide), site(QStringLiteral("b.org"), TrackerLevel::hide)})
                  .summary(),
              QStringLiteral("Private windows only. 2 set to Hide details."));
    const TrackerRules mixed({autoApp(QStringLiteral("a"), TrackerLevel::never), autoApp(QStringLiteral("b"), TrackerLevel::never),
                              autoApp(QStringLiteral("c"), TrackerLevel::hide)},
                             {site(QStringLiteral("a.org"), TrackerLevel::never), site(QStringLiteral("b.org"), TrackerLevel::hide)},
                             {{QStringLiteral("Chrome"), QStringLiteral("Home"), TrackerLevel::hide}});
    EXPECT_EQ(mixed.summary(), QStringLiteral("2 apps, 1 site and private windows. 3 set to Hide details."));
    const TrackerRules profiles({}, {},
                                {{QStringLiteral("Chrome"), QStringLiteral("Home"), TrackerLevel::never},
                                 {QStringLiteral("Firefox"), QStringLiteral("Private"), TrackerLevel::never}});
    EXPECT_EQ(profiles.summary(), QStringLiteral("Chrome \"Home\", Firefox \"Private\" and private windows."));
}

} // namespace
} // namespace tolvik
