#include "core/text/embed_site.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const char* const kNotOneAddress = "A site is one https address with no spaces or punctuation around it";
const char* const kNotSchemeAndHost = "A site is a scheme and a host, like https://shop.example.com, with no path";
const char* const kWrongScheme = "A site starts with https://";
const char* const kBadPort = "A port is a number from 1 to 65535";
const char* const kMisplacedWildcard = "A site names a host; a wildcard is only a whole first label";
const char* const kBadHost = "That host name is not valid";
const char* const kNumeric = "A site is a host name; the only address allowed is 127.0.0.1";
const char* const kWildcardWithoutDomain = "A wildcard covers the subdomains of a domain, like https://*.example.com";
const char* const kHttpElsewhere = "Only localhost may use http; every other site uses https";

} // namespace

TEST(EmbedSite, AcceptedEntriesBecomeOneCanonicalSite)
{
    struct Case
    {
        QString entry;
        QString site;
    };
    const Case cases[] = {
        {QStringLiteral("HTTPS://Shop.Example.com:443/"), QStringLiteral("https://shop.example.com")},
        {QStringLiteral("  https://shop.example.com  "), QStringLiteral("https://shop.example.com")},
        {QStringLiteral("https://shop.example.com:8443"), QStringLiteral("https://shop.example.com:8443")},
        {QStringLiteral("https://shop.example.com:0443"), QStringLiteral("https://shop.example.com")},
        {QStringLiteral("http://localhost:80"), QStringLiteral("http://localhost")},
        {QStringLiteral("http://localhost:3000"), QStringLiteral("http://localhost:3000")},
        {QStringLiteral("http://127.0.0.1"), QStringLiteral("http://127.0.0.1")},
        {QStringLiteral("https://localhost:443"), QStringLiteral("https://localhost")},
        {QStringLiteral("https://*.Example.com"), QStringLiteral("https://*.example.com")},
        {QStringLiteral("https://B\u00DCCHER.example"), QStringLiteral("https://b\u00FCcher.example")},
        {QStringLiteral("https://xn--bcher-kva.example"), QStringLiteral("https://xn--bcher-kva.example")},
        {QStringLiteral("https://a-b.c1.example.com/"), QStringLiteral("https://a-b.c1.example.com")},
    };
    for (const auto& c : cases) {
        const EmbedSiteResult result = normalizeEmbedSite(c.entry);
        EXPECT_EQ(result.site, c.site) << c.entry.toStdString();
        EXPECT_EQ(result.error, std::nullopt) << c.entry.toStdString();
    }
}

TEST(EmbedSite, RejectedEntriesSayWhatIsWrong)
{
    const QString label63(63, QLatin1Char('a'));
    const QString label64(64, QLatin1Char('a'));
    // 4 labels of 63 and 3 dots: 255 characters.
    const QString longHost = label63 + '.' + label63 + '.' + label63 + '.' + label63;
    struct Case
    {
        QString entry;
        const char* error;
    };
    const Case cases[] = {
        {QString(), kNotOneAddress},
        {QStringLiteral("   "), kNotOneAddress},
        {QStringLiteral("https://a.com, https://b.com"), kNotOneAddress},
        {QStringLiteral("https://a.com,https://b.com"), kNotOneAddress},
        {QStringLiteral("'https://a.com'"), kNotOneAddress},
        {QStringLiteral("https://a.com;"), kNotOneAddress},
        {QStringLiteral("https://shop.example.com/path"), kNotSchemeAndHost},
        {QStringLiteral("https://shop.example.com?q=1"), kNotSchemeAndHost},
        {QStringLiteral("https://user@shop.example.com"), kNotSchemeAndHost},
        {QStringLiteral("https://shop.example.com//"), kNotSchemeAndHost},
        {QStringLiteral("shop.example.com"), kNotSchemeAndHost},
        {QStringLiteral("https://a\\b.com"), kNotSchemeAndHost},
        {QStringLiteral("ftp://shop.example.com"), kWrongScheme},
        {QStringLiteral("https://shop.example.com:0"), kBadPort},
        {QStringLiteral("https://shop.example.com:70000"), kBadPort},
        {QStringLiteral("https://shop.example.com:99999999999999999999"), kBadPort},
        {QStringLiteral("https://shop.example.com:"), kBadPort},
        {QStringLiteral("https://shop.example.com:8a"), kBadPort},
        {QStringLiteral("https://"), kMisplacedWildcard},
        {QStringLiteral("https://*.:443"), kMisplacedWildcard},
        {QStringLiteral("https://shop.*.example.com"), kMisplacedWildcard},
        {QStringLiteral("https://*shop.example.com"), kMisplacedWildcard},
        {QStringLiteral("https://*.*.example.com"), kMisplacedWildcard},
        {QStringLiteral("https://shop..example.com"), kBadHost},
        {QStringLiteral("https://shop.example.com."), kBadHost},
        {QStringLiteral("https://-shop.example.com"), kBadHost},
        {QStringLiteral("https://shop_1.example.com"), kBadHost},
        {QStringLiteral("https://") + label64 + QStringLiteral(".com"), kBadHost},
        {QStringLiteral("https://") + longHost, kBadHost},
        {QStringLiteral("https://\u00FC-.example"), kBadHost},
        {QStringLiteral("https://10.0.0.1"), kNumeric},
        {QStringLiteral("https://8.8"), kNumeric},
        {QStringLiteral("https://*.example"), kWildcardWithoutDomain},
        {QStringLiteral("https://*.localhost"), kWildcardWithoutDomain},
        {QStringLiteral("https://*.127.0.0.1"), kWildcardWithoutDomain},
        {QStringLiteral("http://shop.example.com"), kHttpElsewhere},
        {QStringLiteral("http://*.localhost.example"), kHttpElsewhere},
    };
    for (const auto& c : cases) {
        const EmbedSiteResult result = normalizeEmbedSite(c.entry);
        EXPECT_EQ(result.error, QString::fromUtf8(c.error)) << c.entry.toStdString();
        EXPECT_EQ(result.site, std::nullopt) << c.entry.toStdString();
    }

    // 253 characters is still a host.
    const QString host253 = label63 + '.' + label63 + '.' + label63 + '.' + QString(61, QLatin1Char('b'));
    EXPECT_EQ(normalizeEmbedSite(QStringLiteral("https://") + host253).site, QStringLiteral("https://") + host253);
}

TEST(EmbedSite, ASiteAlreadyListedIsRefused)
{
    const QStringList listed = {QStringLiteral("https://shop.example.com")};
    EXPECT_EQ(checkNewEmbedSite(QStringLiteral("HTTPS://shop.example.com:443"), listed).error,
              QStringLiteral("That site is already listed"));
    EXPECT_EQ(checkNewEmbedSite(QStringLiteral("https://shop.example.com:8443"), listed).site,
              QStringLiteral("https://shop.example.com:8443"));
    EXPECT_EQ(checkNewEmbedSite(QStringLiteral("http://shop.example.com"), listed).error,
              QString::fromUtf8(kHttpElsewhere));
}

} // namespace tolvik
