#include "platform/keychain_secure_store.h"
#include "support/fakes/fake_secure_store.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace tolvik {

// The test main points the session bus at nothing: the real store must say
// Unavailable quickly for every call, keep nothing, and never hang.
TEST(KeychainSecureStore, WithoutAKeychainEveryCallIsUnavailableQuickly)
{
    QElapsedTimer wall;
    wall.start();
    KeychainSecureStore store(QStringLiteral("tolvik-test"), 3000);
    EXPECT_EQ(test::waitForTask(store.write(QStringLiteral("refresh_token"), QStringLiteral("s3cret"))),
              SecureStoreStatus::Unavailable);
    const SecureStoreRead read = test::waitForTask(store.read(QStringLiteral("refresh_token")));
    EXPECT_EQ(read.status, SecureStoreStatus::Unavailable) << read.error.toStdString();
    EXPECT_TRUE(read.secret.isEmpty());
    EXPECT_EQ(test::waitForTask(store.remove(QStringLiteral("refresh_token"))), SecureStoreStatus::Unavailable);
    EXPECT_LT(wall.elapsed(), 4000);
}

TEST(FakeSecureStore, KeepsSecretsUntilUnavailable)
{
    test::FakeSecureStore fake;
    SecureStore& store = SecureStore::instance();
    ASSERT_EQ(&store, &fake);
    EXPECT_EQ(test::waitForTask(store.read(QStringLiteral("k"))).status, SecureStoreStatus::NotFound);
    EXPECT_EQ(test::waitForTask(store.write(QStringLiteral("k"), QStringLiteral("v"))), SecureStoreStatus::Ok);
    const SecureStoreRead read = test::waitForTask(store.read(QStringLiteral("k")));
    EXPECT_TRUE(read.ok());
    EXPECT_EQ(read.secret, QStringLiteral("v"));

    fake.setUnavailable(true);
    EXPECT_EQ(test::waitForTask(store.write(QStringLiteral("k2"), QStringLiteral("v2"))), SecureStoreStatus::Unavailable);
    EXPECT_EQ(test::waitForTask(store.read(QStringLiteral("k"))).status, SecureStoreStatus::Unavailable);
    EXPECT_FALSE(fake.contents().contains(QStringLiteral("k2")));

    fake.setUnavailable(false);
    EXPECT_EQ(test::waitForTask(store.remove(QStringLiteral("k"))), SecureStoreStatus::Ok);
    EXPECT_EQ(test::waitForTask(store.remove(QStringLiteral("k"))), SecureStoreStatus::Ok);
    EXPECT_TRUE(fake.contents().isEmpty());
}

} // namespace tolvik
