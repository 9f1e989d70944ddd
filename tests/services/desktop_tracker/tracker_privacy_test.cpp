#include "services/desktop_tracker/tracker_privacy.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kMac = QStringLiteral("macos");

TrackerSiteRule privacySite(const char* domain, TrackerLevel level, std::optional<const char*> path = std::nullopt,
                            bool automatic = false)
{
    return {QString::fromLatin1(domain), path ? std::optional<QString>(QString::fromLatin1(*path)) : std::nullopt, level,
            automatic};
}

TrackerFront browsing(const char* address, const char* app = "com.example.browser")
{
    TrackerFront front;
    front.appId = QString::fromLatin1(app);
    front.appName = QStringLiteral("Browser");
    front.address = QString::fromLatin1(address);
    return front;
}

TEST(TrackerAddresses, ParseOnlyWebAddressesWithAHost)
{
    EXPECT_EQ(TrackerPrivacy::parseUrl(QStringLiteral(" example.org/a "))->scheme(), QStringLiteral("https"));
    EXPECT_TRUE(TrackerPrivacy::parseUrl(QStringLiteral("http://example.org")));
    EXPECT_FALSE(TrackerPrivacy::parseUrl(QStringLiteral("ftp://example.org/f")));
    EXPECT_FALSE(TrackerPrivacy::parseUrl(QStringLiteral("about:blank")));
    EXPECT_FALSE(TrackerPrivacy::parseUrl(QStringLiteral("   ")));
    EXPECT_EQ(TrackerPrivacy::hostOf(*TrackerPrivacy::parseUrl(QStringLiteral("WWW.Example.org"))), QStringLiteral("example.org"));
    EXPECT_EQ(TrackerPrivacy::hostOf(*TrackerPrivacy::parseUrl(QStringLiteral("www2.example.org"))), QStringLiteral("www2.example.org"));
    EXPECT_EQ(TrackerPrivacy::domainOf(QStringLiteral("https://Docs.Example.org/x?y")), QStringLiteral("docs.example.org"));
    EXPECT_FALSE(TrackerPrivacy::domainOf(std::nullopt));
    EXPECT_EQ(TrackerPrivacy::appKey(kMac, QStringLiteral("Com.Example.Mail")), QStringLiteral("app:macos|com.example.mail"));
    EXPECT_EQ(TrackerPrivacy::siteKey(QStringLiteral("Example.org")), QStringLiteral("site:example.org"));
}

TEST(TrackerPrivacyLevels, TheMostSpecificSiteRuleDecidesWithPathsComparedWhole)
{
    const TrackerRules rules({}, {privacySite("example.org", TrackerLevel::never), privacySite("example.org", TrackerLevel::track, "/docs"),
                                  privacySite("guide.example", TrackerLevel::never, "/docs/")});
    const TrackerPrivacy privacy(rules, {TrackerPrivacy::appKey(kMac, QStringLiteral("com.example.browser"))}, {});
    struct Case
    {
        const char* address;
        TrackerLevel level;
    };
    const std::vector<Case> cases = {
        {"example.org/docs/a", TrackerLevel::track},
        {"example.org/docs", TrackerLevel::track},
        {"example.org/docs/", TrackerLevel::track},
        {"example.org/blog", TrackerLevel::never},
        {"example.org/docsx", TrackerLevel::never},
        {"example.org/Docs", TrackerLevel::never},
        {"https://sub.example.org/docs/a", TrackerLevel::track},
        {"badexample.org", TrackerLevel::hide}, // not covered, not judged yet
        {"guide.example/docs/a", TrackerLevel::never},
        {"guide.example/docs", TrackerLevel::hide},
        {"not an address at all ::", TrackerLevel::track},
    };
    for (const Case& c : cases)
        EXPECT_EQ(privacy.levelOf(browsing(c.address)), c.level) << c.address;

    const std::optional<TrackerNeverCause> blog = privacy.neverCause(browsing("example.org/blog"));
    ASSERT_TRUE(blog);
    EXPECT_EQ(blog->key, QStringLiteral("site:example.org"));
    EXPECT_EQ(blog->label, QStringLiteral("example.org"));
    EXPECT_FALSE(blog->judged);
    EXPECT_FALSE(privacy.neverCause(browsing("example.org/docs/a"))) << "the track rule on the path hides the domain's never";
}

TEST(TrackerPrivacyLevels, UnjudgedAppsHideUntilJudgedAndOwnAppsIgnoreAutomaticRules)
{
    const QString own = QStringLiteral("tolvik.desktop");
    const TrackerOwn ownApps({own}, {});
    const QString mail = QStringLiteral("com.example.mail");
    EXPECT_EQ(TrackerPrivacy(TrackerRules(), {}, ownApps).appLevel(mail, false), TrackerLevel::hide);
    EXPECT_EQ(TrackerPrivacy(TrackerRules(), {TrackerPrivacy::appKey(kMac, mail)}, ownApps).appLevel(mail, false), TrackerLevel::track);
    EXPECT_EQ(TrackerPrivacy(TrackerRules(), {}, ownApps).appLevel(own, false), TrackerLevel::track) << "own apps wait for nobody";
    EXPECT_EQ(TrackerPrivacy(TrackerRules(), {}, {}).appLevel(mail, true), TrackerLevel::track) << "the front app is this product";

    const TrackerRules automatic({{own, kMac, std::nullopt, TrackerLevel::never, true}}, {});
    EXPECT_EQ(TrackerPrivacy(automatic, {}, ownApps).appLevel(own, false), TrackerLevel::track);
    const TrackerRules manual({{QStringLiteral("Tolvik.Desktop"), kMac, std::nullopt, TrackerLevel::never, false}}, {});
    EXPECT_EQ(TrackerPrivacy(manual, {}, ownApps).appLevel(own, false), TrackerLevel::never);
    const TrackerRules otherPlatform({{own, QStringLiteral("windows"), std::nullopt, TrackerLevel::never, false}}, {});
    EXPECT_EQ(TrackerPrivacy(otherPlatform, {}, ownApps).appLevel(own, false), TrackerLevel::track);
}

TEST(TrackerPrivacyLevels, TheMostRestrictiveWinsAndAPrivateWindowIsNeverWhateverTheRules)
{
    const TrackerRules rules({{QStringLiteral("com.example.hidden"), kMac, std::nullopt, TrackerLevel::hide, false},
                              {QStringLiteral("com.example.blocked"), kMac, QStringLiteral("Blocked"), TrackerLevel::never, true}},
                             {privacySite("news.example", TrackerLevel::never), privacySite("ok.example", TrackerLevel::track)},
                             {{QStringLiteral("Chrome"), QStringLiteral("Home"), TrackerLevel::hide},
                              {QStringLiteral("chrome"), QStringLiteral("HOME"), TrackerLevel::never}});
    const TrackerPrivacy privacy(rules, {TrackerPrivacy::appKey(kMac, QStringLiteral("com.example.browser"))}, {});
    EXPECT_EQ(privacy.levelOf(browsing("news.example", "com.example.hidden")), TrackerLevel::never);
    EXPECT_EQ(privacy.levelOf(browsing("ok.example", "com.example.blocked")), TrackerLevel::never);
    EXPECT_EQ(privacy.levelOf(browsing("ok.example", "com.example.hidden")), TrackerLevel::hide);

    TrackerFront profiled = browsing("ok.example");
    profiled.browser = QStringLiteral("CHROME");
    profiled.profile = QStringLiteral("home");
    EXPECT_EQ(privacy.levelOf(profiled), TrackerLevel::never) << "hide and never rules of one profile: never";
    const std::optional<TrackerNeverCause> profile = privacy.neverCause(profiled);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->key, QStringLiteral("profile:chrome|home"));
    EXPECT_EQ(profile->label, QStringLiteral("CHROME \"home\""));

    const TrackerFront blocked = browsing("ok.example", "com.example.blocked");
    const std::optional<TrackerNeverCause> app = privacy.neverCause(blocked);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->key, QStringLiteral("app:macos|com.example.blocked"));
    EXPECT_EQ(app->label, QStringLiteral("Blocked"));
    EXPECT_TRUE(app->judged);

    const TrackerPrivacy everythingTracked(TrackerRules({}, {privacySite("ok.example", TrackerLevel::track)}),
                                           {TrackerPrivacy::appKey(kMac, QStringLiteral("com.example.browser"))}, {});
    for (const TrackerPrivacy* of : {&privacy, &everythingTracked}) {
        TrackerFront privateWindow = browsing("ok.example");
        privateWindow.privateWindow = true;
        EXPECT_EQ(of->levelOf(privateWindow), TrackerLevel::never);
        const std::optional<TrackerNeverCause> cause = of->neverCause(privateWindow);
        ASSERT_TRUE(cause);
        EXPECT_EQ(cause->key, QStringLiteral("private"));
        EXPECT_EQ(cause->label, QStringLiteral("A private window"));
        EXPECT_FALSE(cause->judged);
        EXPECT_EQ(of->unjudged(privateWindow), TrackerUnjudged{});
    }
}

TEST(TrackerPrivacyLevels, ANeverRuleWithoutANameIsLabelledByTheApp)
{
    const TrackerPrivacy privacy(TrackerRules({{QStringLiteral("com.example.notes"), kMac, std::nullopt, TrackerLevel::never, false}}, {}),
                                 {}, {});
    TrackerFront front;
    front.appId = QStringLiteral("COM.example.notes");
    front.appName = QStringLiteral("Notes");
    const std::optional<TrackerNeverCause> cause = privacy.neverCause(front);
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->label, QStringLiteral("Notes"));
    EXPECT_FALSE(cause->judged);
    ASSERT_TRUE(cause->appRule);
    EXPECT_FALSE(cause->siteRule);
}

TEST(TrackerPrivacyUnjudged, OnlyWhatNoRuleOrJudgementCoversWaits)
{
    const TrackerOwn own({QStringLiteral("tolvik.desktop")}, {QStringLiteral("tolvik.example")});
    const TrackerRules rules({{QStringLiteral("com.example.ruled"), kMac, std::nullopt, TrackerLevel::hide, false}},
                             {privacySite("ruled.example", TrackerLevel::hide), privacySite("blocked.example", TrackerLevel::never)});
    const TrackerPrivacy privacy(rules, {TrackerPrivacy::siteKey(QStringLiteral("judged.example"))}, own);
    struct Case
    {
        const char* what;
        const char* app;
        const char* address;
        TrackerUnjudged expected;
    };
    const std::vector<Case> cases = {
        {"a new app on a new site", "com.example.browser", "https://www.Fresh.example/a", {true, QStringLiteral("fresh.example")}},
        {"an app with a rule", "com.example.ruled", "fresh.example", {false, QStringLiteral("fresh.example")}},
        {"a covered site", "com.example.browser", "docs.ruled.example", {true, std::nullopt}},
        {"a judged site", "com.example.browser", "judged.example", {true, std::nullopt}},
        {"an own site", "com.example.browser", "app.tolvik.example", {true, std::nullopt}},
        {"an own app", "tolvik.desktop", "fresh.example", {false, QStringLiteral("fresh.example")}},
        {"a never site stops everything", "com.example.browser", "blocked.example", {false, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(privacy.unjudged(browsing(c.address, c.app)), c.expected) << c.what;
}

TEST(TrackerOwnSites, HostsAreNormalisedLocalOnesDroppedAndKeysOwned)
{
    const TrackerOwn own({QStringLiteral(" Tolvik.Desktop "), QString()},
                         {QStringLiteral("WWW.Example.org."), QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("dev.localhost"), QStringLiteral("[::1]"), QStringLiteral("example.net:8080")});
    EXPECT_EQ(own.sites(), QSet<QString>{QStringLiteral("example.org")});
    EXPECT_TRUE(own.isSite(QStringLiteral("WWW.Example.org.")));
    EXPECT_TRUE(own.isSite(QStringLiteral("app.example.org")));
    EXPECT_FALSE(own.isSite(QStringLiteral("badexample.org")));
    EXPECT_FALSE(own.isSite(QString()));
    EXPECT_TRUE(own.isApp(QStringLiteral("tolvik.desktop ")));
    EXPECT_TRUE(own.ownsKey(QStringLiteral("app:macos|tolvik.desktop")));
    EXPECT_TRUE(own.ownsKey(QStringLiteral("app:|"))) << "checks the empty id, which was given";
    EXPECT_TRUE(own.ownsKey(QStringLiteral("site:docs.example.org")));
    EXPECT_FALSE(own.ownsKey(QStringLiteral("profile:x|y")));
    EXPECT_FALSE(own.ownsKey(QStringLiteral("app:macos|com.example.mail")));

    EXPECT_EQ(TrackerOwn::siteOfOrigin(QStringLiteral(" https://WWW.Tolvik.example/app ")), QStringLiteral("tolvik.example"));
    EXPECT_FALSE(TrackerOwn::siteOfOrigin(QStringLiteral("http://tolvik.example")));
    EXPECT_FALSE(TrackerOwn::siteOfOrigin(QStringLiteral("https://localhost:8443")));
    EXPECT_FALSE(TrackerOwn::siteOfOrigin(QStringLiteral("https://10.0.0.7/")));
}

TEST(TrackerPrivacyRepos, OnlyTheWholeFolderIsPersonal)
{
    const TrackerPrivacy privacy(TrackerRules().withPersonalRepos({QStringLiteral("/home/me/Dots")}), {}, {});
    EXPECT_TRUE(privacy.isPersonalRepo(QStringLiteral("/home/me/dots")));
    EXPECT_FALSE(privacy.isPersonalRepo(QStringLiteral("/home/me/dots/nvim")));
    EXPECT_FALSE(privacy.isPersonalRepo(QString()));
    EXPECT_FALSE(privacy.isPersonalRepo(std::nullopt));
}

} // namespace
} // namespace tolvik
