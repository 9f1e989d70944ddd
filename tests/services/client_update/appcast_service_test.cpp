#include "services/client_update/appcast_service.h"

#include "services/backend/client_identity.h"

#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QFile>

namespace tolvik {
namespace {

QString appcastItem(const QString& itemBody)
{
    return QStringLiteral(
               "<?xml version=\"1.0\"?><rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
               "<channel><title>x</title><item>%1</item><item><sparkle:shortVersionString>9</sparkle:"
               "shortVersionString><sparkle:version>9</sparkle:version></item></channel>"
               "<channel><item><sparkle:shortVersionString>8</sparkle:shortVersionString>"
               "<sparkle:version>8</sparkle:version></item></channel></rss>")
        .arg(itemBody);
}

TEST(AppcastServiceTest, ReadsTheFirstItemOfTheFirstChannel)
{
    const struct
    {
        const char* name;
        QString xml;
        std::optional<AppcastVersionInfo> expected;
    } cases[] = {
        {"cdata description with blanks",
         appcastItem(QStringLiteral("<sparkle:shortVersionString> 2.4.1 </sparkle:shortVersionString>"
                                    "<sparkle:version>\n 812 \n</sparkle:version>"
                                    "<description>  \n <![CDATA[  Fixed <b>sync</b>.  ]]>\n  </description>")),
         AppcastVersionInfo{QStringLiteral("2.4.1"), QStringLiteral("812"), QStringLiteral("Fixed <b>sync</b>.")}},
        {"no description",
         appcastItem(QStringLiteral("<sparkle:shortVersionString>2.4</sparkle:shortVersionString>"
                                    "<sparkle:version>7</sparkle:version>")),
         AppcastVersionInfo{QStringLiteral("2.4"), QStringLiteral("7"), QStringLiteral("No description available")}},
        {"later element wins, escaped markers removed, nested text joined",
         appcastItem(QStringLiteral("<shortVersionString>1</shortVersionString><sparkle:version>3</sparkle:version>"
                                    "<sparkle:shortVersionString>1.1</sparkle:shortVersionString>"
                                    "<description>&lt;![CDATA[a <p>b</p>]]&gt;</description>")),
         AppcastVersionInfo{QStringLiteral("1.1"), QStringLiteral("3"), QStringLiteral("a b")}},
        {"no version", appcastItem(QStringLiteral("<sparkle:shortVersionString>2</sparkle:shortVersionString>")),
         std::nullopt},
        {"no short version", appcastItem(QStringLiteral("<sparkle:version>2</sparkle:version>")), std::nullopt},
        {"channel without items",
         QStringLiteral("<rss><channel><title>x</title></channel><item><version>1</version>"
                        "<shortVersionString>1</shortVersionString></item></rss>"),
         std::nullopt},
        {"malformed", QStringLiteral("<rss><channel><item><version>1</version><shortVersionString>1"),
         std::nullopt},
        {"not xml", QStringLiteral("version 1"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppcastService::parse(c.xml), c.expected) << c.name;
}

TEST(AppcastServiceTest, CachesOnlyTheFirstSuccess)
{
    int reads = 0;
    std::optional<QString> asset = appcastItem(QStringLiteral("<sparkle:shortVersionString>2</sparkle:shortVersionString>"));
    AppcastService service([&] {
        ++reads;
        return asset;
    });
    EXPECT_FALSE(test::waitForTask(service.getLatestVersionInfo()).has_value());
    asset = std::nullopt; // a missing asset
    EXPECT_FALSE(test::waitForTask(service.getLatestVersionInfo()).has_value());
    EXPECT_EQ(reads, 2);

    asset = appcastItem(QStringLiteral("<sparkle:shortVersionString>2</sparkle:shortVersionString>"
                                       "<sparkle:version>5</sparkle:version>"));
    const std::optional<AppcastVersionInfo> first = test::waitForTask(service.getLatestVersionInfo());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->build, QStringLiteral("5"));
    EXPECT_EQ(reads, 3);
    asset = std::nullopt;
    EXPECT_EQ(test::waitForTask(service.getLatestVersionInfo()), first);
    EXPECT_EQ(reads, 3);
}

TEST(AppcastServiceTest, TheShippedFeedNamesThisBuild)
{
    QFile file(AppcastService::kAssetPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<AppcastVersionInfo> info = AppcastService::parse(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->version, ClientIdentity::buildVersion());
    EXPECT_EQ(info->build, ClientIdentity::buildNumber());
    EXPECT_TRUE(info->description.contains(info->version));
}

} // namespace
} // namespace tolvik
