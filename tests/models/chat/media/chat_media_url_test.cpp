#include "models/chat/media/chat_media_url.h"

#include "core/config/app_constants.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

class ChatMediaUrlTest : public ::testing::Test
{
protected:
    void SetUp() override { AppConstants::setStorageUrl(QStringLiteral("https://proj.example.co/")); }
    void TearDown() override { AppConstants::setStorageUrl(QString()); }
};

TEST_F(ChatMediaUrlTest, BarePathsBecomePublicUrls)
{
    const QString prefix = QStringLiteral("https://proj.example.co/storage/v1/object/public/documents/");
    EXPECT_EQ(chatMediaUrl(QStringLiteral("chat_uploads/r/a.png")), prefix + QStringLiteral("chat_uploads/r/a.png"));
    EXPECT_EQ(chatMediaUrl(QStringLiteral("documents/d1/f.pdf")), prefix + QStringLiteral("documents/d1/f.pdf"));
    for (const char* unchanged : {"documents/d1/x/f.pdf", "chat_uploads/../secret", "chat_uploads\\..\\x",
                                  "chat_uploads/a.png\n", "/chat_uploads/a.png", "https://x.example/a.png"})
        EXPECT_EQ(chatMediaUrl(QString::fromLatin1(unchanged)), QString::fromLatin1(unchanged)) << unchanged;
    EXPECT_EQ(chatMediaUrl(std::nullopt), std::nullopt);

    AppConstants::setStorageUrl(QString());
    EXPECT_EQ(chatMediaUrl(QStringLiteral("chat_uploads/a.png")), QStringLiteral("chat_uploads/a.png"));
    EXPECT_EQ(receivedMediaUrl(Json("chat_uploads/a.png")), QStringLiteral("chat_uploads/a.png"));
}

TEST_F(ChatMediaUrlTest, ReceivedMediaUrlOnlyFetchesSafeAddresses)
{
    struct Case
    {
        Json value;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {Json("chat_uploads/r/a.png"),
         QStringLiteral("https://proj.example.co/storage/v1/object/public/documents/chat_uploads/r/a.png")},
        {Json("HTTPS://cdn.example/a.png"), QStringLiteral("https://cdn.example/a.png")},
        {Json("https://proj.example.co:443/storage/v1/object/sign/a?token=1"),
         QStringLiteral("https://proj.example.co:443/storage/v1/object/sign/a?token=1")},
        {Json("http://cdn.example/a.png"), std::nullopt},
        {Json("/home/me/a.png"), std::nullopt},
        {Json("file:///etc/passwd"), std::nullopt},
        {Json(""), std::nullopt},
        {Json(5), std::nullopt},
        {Json("chat_uploads/../x"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(receivedMediaUrl(c.value), c.expected) << c.value.dump();

    AppConstants::setStorageUrl(QStringLiteral("http://127.0.0.1:54321"));
    EXPECT_EQ(receivedMediaUrl(Json("http://127.0.0.1:54321/storage/v1/object/public/documents/a")),
              QStringLiteral("http://127.0.0.1:54321/storage/v1/object/public/documents/a"));
    EXPECT_EQ(receivedMediaUrl(Json("http://127.0.0.1:54322/storage/v1/object/public/documents/a")), std::nullopt);
    EXPECT_EQ(receivedMediaUrl(Json("http://127.0.0.1:54321/api/v1/x")), std::nullopt);

    // A received file's address made from its bare path, read back again (as
    // from the chat cache), keeps working when the file name has spaces.
    for (const char* path : {"chat_uploads/r/Brand guidelines.pdf", "chat_uploads/r/a  b (1).png"}) {
        const std::optional<QString> made = receivedMediaUrl(Json(path));
        ASSERT_TRUE(made) << path;
        EXPECT_EQ(receivedMediaUrl(Json(made->toStdString())), made) << path;
    }
    EXPECT_EQ(receivedMediaUrl(Json("http://127.0.0.1:54322/storage/v1/object/public/documents/a b.pdf")), std::nullopt);
}

TEST(StableMediaCacheKey, KeysByObjectPath)
{
    struct Case
    {
        const char* url;
        const char* key;
    };
    const Case cases[] = {
        {"https://p.co/storage/v1/object/sign/documents/a/b.png?token=abc", "documents/a/b.png"},
        {"https://p.co/storage/v1/object/public/documents/a/b.png", "documents/a/b.png"},
        {"https://p.co/storage/v1/render/image/sign/documents/a.png?token=t&width=200&format=webp&height=100",
         "documents/a.png?format=webp&height=100&width=200"},
        {"https://p.co/storage/v1/render/image/public/documents/a.png?token=t", "documents/a.png"},
        {"https://cdn.example/a.png?sig=1", "https://cdn.example/a.png?sig=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StableMediaCacheKey::stableKey(QString::fromLatin1(c.url)), QString::fromLatin1(c.key)) << c.url;
}


TEST_F(ChatMediaUrlTest, PublicUrlsNarrowBackToBarePaths)
{
    const QString url = *chatMediaUrl(QStringLiteral("chat_uploads/r1/a b.png"));
    EXPECT_EQ(url, QStringLiteral("https://proj.example.co/storage/v1/object/public/documents/chat_uploads/r1/a b.png"));
    EXPECT_EQ(chatMediaPath(url), QStringLiteral("chat_uploads/r1/a b.png"));
    for (const char* unchanged : {"https://proj.example.co/storage/v1/object/public/documents/documents/a/b/c.pdf",
                                  "https://other.example/storage/v1/object/public/documents/chat_uploads/a.png",
                                  "chat_uploads/a.png"})
        EXPECT_EQ(chatMediaPath(QString::fromLatin1(unchanged)), QString::fromLatin1(unchanged)) << unchanged;
    EXPECT_EQ(chatMediaPath(std::nullopt), std::nullopt);
    AppConstants::setStorageUrl(QString());
    EXPECT_EQ(chatMediaPath(url), url);
}

TEST(ChatMediaAddresses, DocumentUrlsAndLocalPaths)
{
    struct DocumentCase
    {
        Json value;
        std::optional<QString> expected;
    };
    const DocumentCase documents[] = {
        {Json("https://docs.example/a.pdf"), QStringLiteral("https://docs.example/a.pdf")},
        {Json("documents/d1/v2/a.pdf"), QStringLiteral("documents/d1/v2/a.pdf")},
        {Json("chat_uploads/r1/a.pdf"), QStringLiteral("chat_uploads/r1/a.pdf")},
        {Json("chat_uploads/a.pdf"), std::nullopt},
        {Json("documents/d1//a.pdf"), std::nullopt},
        {Json("documents/../x/a.pdf"), std::nullopt},
        {Json("ftp://x.example/a"), std::nullopt},
        {Json(12), std::nullopt},
    };
    for (const DocumentCase& c : documents)
        EXPECT_EQ(receivedDocumentUrl(c.value), c.expected) << toJsonString(c.value).toStdString();

    struct LocalCase
    {
        const char* address;
        bool local;
    };
    const LocalCase locals[] = {
        {"  FILE:///home/a/x.png  ", true}, {"HtTpS://x.example/a.png", false}, {"var/mobile/x.png", false},
        {"some/tmp/x.png", true},           {"cache/x.png", false},             {"x/Cache/y.png", true},
        {"/home/a/x.png", true},            {"content://media/1", true},        {"   ", false},
        {"chat_uploads/r/a.png", false},
    };
    for (const LocalCase& c : locals)
        EXPECT_EQ(isLocalDeviceMediaPath(QString::fromLatin1(c.address)), c.local) << c.address;
    EXPECT_FALSE(isLocalDeviceMediaPath(std::nullopt));
}

} // namespace tolvik
