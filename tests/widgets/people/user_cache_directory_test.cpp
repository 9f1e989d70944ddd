#include "providers/users/user_cache_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/media/avatar_prefetch_service.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"
#include "support/fake_clock.h"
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
    UserCacheHelper disk;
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
    UserCacheDirectory bridge(cache, directory, identities);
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

} // namespace
} // namespace tolvik
