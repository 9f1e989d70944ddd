#include "support/fakes/fake_clock.h"
#include "utils/cache/content_hash.h"
#include "utils/cache/lru_cache.h"
#include "utils/cache/ttl_lru_cache.h"

#include <QString>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(LruCacheTest, GetRefreshesAndContainsKeyDoesNot)
{
    LruCache<QString, int> cache(2);
    cache.put(QStringLiteral("a"), 1);
    cache.put(QStringLiteral("b"), 2);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 1);
    cache.put(QStringLiteral("c"), 3);
    EXPECT_TRUE(cache.containsKey(QStringLiteral("a")));
    EXPECT_FALSE(cache.containsKey(QStringLiteral("b")));
    EXPECT_EQ(cache.values(), (std::vector<int>{1, 3}));

    // containsKey leaves "a" the least recently used, so it goes next.
    EXPECT_TRUE(cache.containsKey(QStringLiteral("a")));
    cache.put(QStringLiteral("d"), 4);
    EXPECT_FALSE(cache.containsKey(QStringLiteral("a")));
    EXPECT_EQ(cache.length(), 2u);
}

TEST(LruCacheTest, PutReplacesRemoveAndClear)
{
    LruCache<QString, int> cache(3);
    cache.put(QStringLiteral("a"), 1);
    cache.put(QStringLiteral("b"), 2);
    cache.put(QStringLiteral("a"), 10);
    const auto map = cache.toMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[0].first, QStringLiteral("b"));
    EXPECT_EQ(map[1].second, 10);
    EXPECT_EQ(cache.remove(QStringLiteral("b")), 2);
    EXPECT_FALSE(cache.remove(QStringLiteral("b")));
    EXPECT_FALSE(cache.get(QStringLiteral("zz")));
    cache.clear();
    EXPECT_EQ(cache.length(), 0u);
}

TEST(TtlLruCacheTest, ExpiresStrictlyAfterADay)
{
    test::FakeClock clock;
    TtlLruCache<QString, QString> cache;
    cache.put(QStringLiteral("k"), QStringLiteral("v"));
    clock.advanceMs(86'400'000);
    EXPECT_EQ(cache.get(QStringLiteral("k")), QStringLiteral("v"));
    clock.advanceMs(1000);
    EXPECT_FALSE(cache.get(QStringLiteral("k")));
    EXPECT_EQ(cache.length(), 0u);

    for (int i = 0; i < 201; ++i)
        cache.put(QString::number(i), QStringLiteral("x"));
    EXPECT_EQ(cache.length(), 200u);
    EXPECT_FALSE(cache.get(QStringLiteral("0")));
}

TEST(ContentHashTest, Fnv1aAndSha256)
{
    EXPECT_EQ(fnv1a32(QString()), 2166136261u);
    EXPECT_EQ(fnv1a32(QStringLiteral("a")), 0xe40c292cu);
    EXPECT_EQ(fnv1a32(QStringLiteral("foobar")), 0xbf9cf968u);
    EXPECT_EQ(contentSha256(std::nullopt), contentSha256(QString()));
    EXPECT_EQ(contentSha256(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(contentSha256(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

} // namespace
} // namespace tolvik
