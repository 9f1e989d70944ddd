#include "providers/users/user_cache_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/media/avatar_prefetch_service.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"
#include "support/fakes/fake_clock.h"
#include "widgets/people/person_directory.h"
#include "screens/people/user_cache_directory.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

TEST(UserCacheDirectoryTest, CachedRecordsShowAndWatchesReachTheGateway)
{
    test::FakeClock clock; // look-ups stay in their batch window: nothing goes out
    UserService service(BackendJsonClient(process_sign_in::tokenSource()), [] { return std::optional<SignedInUser>(); });
    UserCacheHelper disk{QString()}; // nobody is signed in
    QStringList topics;
    GatewayIdentityService identities(
        [&topics](const QString& topic, auto) {
            topics.append(topic);
            return GatewayIdentityService::Remover([&topics, topic] { topics.removeAll(topic); });
        },
        [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); }, [] { return true; });
    AvatarPrefetchService avatars({}, [](QString) -> QCoro::Task<void> { co_return; });
    UserCacheNotifier cache(service, disk, identities, [&avatars](QString url) { return avatars.prefetch(std::move(url)); });
    InMemoryPersonDirectory directory;
    UserCacheDirectory bridge(cache, directory);
    QSignalSpy changed(&directory, &PersonDirectory::userChanged);

    User ann;
    ann.id = QStringLiteral("ann");
    ann.displayName = QStringLiteral("Ann");
    ann.avatarUrl = QStringLiteral("https://cdn/ann.png");
    cache.upsert(ann);
    ASSERT_TRUE(directory.user(QStringLiteral("ann")));
    EXPECT_EQ(directory.user(QStringLiteral("ann"))->avatarUrl, QStringLiteral("https://cdn/ann.png"));
    EXPECT_EQ(changed.count(), 1);

    cache.applyIdentity(QStringLiteral("ann"), std::nullopt, QStringLiteral("Annie"), 2);
    EXPECT_EQ(directory.user(QStringLiteral("ann"))->displayName, QStringLiteral("Annie"));
    EXPECT_EQ(directory.user(QStringLiteral("ann"))->avatarUrl, QString());

    {
        const auto watch = directory.watchIdentity(QStringLiteral("bo"));
        EXPECT_EQ(topics, QStringList{QStringLiteral("people:bo")});
    }
    EXPECT_TRUE(topics.isEmpty());

    cache.clearCache();
    EXPECT_FALSE(directory.user(QStringLiteral("ann")));
}

// A person watched while one account is signed in is watched at the next account's gateway after
// a switch, at none while signed out, and let go where it is watched when the watch ends.
TEST(UserCacheDirectoryTest, AWatchMovesToTheGatewayOfTheAccountSignedInNow)
{
    test::FakeClock clock;
    UserService service(BackendJsonClient(process_sign_in::tokenSource()), [] { return std::optional<SignedInUser>(); });
    UserCacheHelper disk{QString()}; // nobody is signed in
    const auto identitiesOver = [](QStringList& topics) {
        return std::make_unique<GatewayIdentityService>(
            [&topics](const QString& topic, auto) {
                topics.append(topic);
                return GatewayIdentityService::Remover([&topics, topic] { topics.removeAll(topic); });
            },
            [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); }, [] { return true; });
    };
    QStringList adaTopics, bobTopics;
    std::unique_ptr<GatewayIdentityService> adas = identitiesOver(adaTopics);
    std::unique_ptr<GatewayIdentityService> bobs = identitiesOver(bobTopics);
    UserCacheNotifier cache(service, disk, *adas);
    InMemoryPersonDirectory directory;
    UserCacheDirectory bridge(cache, directory);
    const QStringList watched{QStringLiteral("people:cy")};

    auto watch = directory.watchIdentity(QStringLiteral("cy"));
    // A second control on the same person shares the one watch.
    auto again = directory.watchIdentity(QStringLiteral("cy"));
    EXPECT_EQ(adaTopics, watched);

    cache.followAccount(nullptr, nullptr, nullptr);
    EXPECT_TRUE(adaTopics.isEmpty());
    cache.followAccount(&service, &disk, bobs.get());
    EXPECT_TRUE(adaTopics.isEmpty());
    EXPECT_EQ(bobTopics, watched);
    // The first account's service ending does not touch the moved watch.
    adas.reset();
    EXPECT_EQ(bobTopics, watched);

    again = {};
    watch = {};
    EXPECT_TRUE(bobTopics.isEmpty());
    // A person watched again after the switch is watched at the account's gateway only.
    auto later = directory.watchIdentity(QStringLiteral("dee"));
    EXPECT_EQ(bobTopics, QStringList{QStringLiteral("people:dee")});
}

} // namespace
} // namespace tolvik
