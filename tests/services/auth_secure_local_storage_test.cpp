#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kSessionItem = QString::fromLatin1(SecureLocalStorage::kSessionKey);
const QString kEmailItem = QString::fromLatin1(SecureLocalStorage::kEmailKey);
const QString kPasswordItem = QString::fromLatin1(SecureLocalStorage::kPasswordKey);

class SecureLocalStorageTest : public ::testing::Test
{
protected:
    test::FakeClock clock;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
};

TEST_F(SecureLocalStorageTest, ALockedStartDefersTheSessionAndTwoRecoveriesShareOneRead)
{
    keychain.put(kSessionItem, QStringLiteral("{\"access_token\":\"t\"}"));
    keychain.setLocked(true);

    EXPECT_FALSE(test::waitForTask(storage.hasAccessToken()));
    EXPECT_TRUE(storage.isDeferred());
    EXPECT_FALSE(test::waitForTask(storage.accessToken()));
    // The deferred session is still wanted: the hosted client's removal leaves it.
    test::waitForTask(storage.removePersistedSession());
    EXPECT_TRUE(keychain.contents().contains(kSessionItem));
    EXPECT_TRUE(test::waitForTask(storage.hasStoredCredentialsOrSession()));

    std::vector<QString> restored;
    auto restore = [&restored](QString json) -> QCoro::Task<void> {
        restored.push_back(json);
        co_return;
    };
    auto first = storage.recoverDeferredSession(restore);
    auto second = storage.recoverDeferredSession(restore);
    clock.advanceMs(ProtectedDataGate::kPollMs * 3);
    const int readsWhileLocked = keychain.readCount(kSessionItem);

    keychain.setLocked(false);
    clock.advanceMs(ProtectedDataGate::kPollMs);
    EXPECT_TRUE(test::waitForTask(std::move(first)));
    EXPECT_TRUE(test::waitForTask(std::move(second)));
    EXPECT_EQ(keychain.readCount(kSessionItem) - readsWhileLocked, 1);
    EXPECT_EQ(restored, std::vector<QString>{QStringLiteral("{\"access_token\":\"t\"}")});
    EXPECT_FALSE(storage.isDeferred());

    // Nothing deferred: answers false without asking the keychain.
    const int calls = keychain.callCount();
    EXPECT_FALSE(test::waitForTask(storage.recoverDeferredSession(restore)));
    EXPECT_EQ(keychain.callCount(), calls);
}

TEST_F(SecureLocalStorageTest, ASignOutForgetsADeferredSessionSoRecoveryBringsNothingBack)
{
    keychain.put(kSessionItem, QStringLiteral("{}"));
    keychain.setLocked(true);
    test::waitForTask(storage.hasAccessToken());
    ASSERT_TRUE(storage.isDeferred());
    int restores = 0;
    auto recovery = storage.recoverDeferredSession([&restores](QString) -> QCoro::Task<void> {
        ++restores;
        co_return;
    });
    test::waitForTask(storage.forgetSession());
    EXPECT_FALSE(storage.isDeferred());
    keychain.setLocked(false);
    clock.advanceMs(ProtectedDataGate::kPollMs * 2);
    EXPECT_FALSE(test::waitForTask(std::move(recovery)));
    EXPECT_EQ(restores, 0);
}

TEST_F(SecureLocalStorageTest, ASignOutWhileLockedRetriesEverySecondUntilTheDeleteWorks)
{
    keychain.put(kSessionItem, QStringLiteral("old"));
    keychain.setLocked(true);
    // The gate cannot tell here: only the keychain's answer says it is locked.
    gate.setQuestion({});
    test::waitForTask(storage.forgetSession());
    EXPECT_TRUE(storage.isForgetPending());
    EXPECT_TRUE(storage.isForgetLoopRunning());
    clock.advanceMs(SecureLocalStorage::kForgetRetryMs * 3);
    EXPECT_TRUE(keychain.contents().contains(kSessionItem));

    keychain.setLocked(false);
    clock.advanceMs(SecureLocalStorage::kForgetRetryMs);
    EXPECT_FALSE(keychain.contents().contains(kSessionItem));
    EXPECT_FALSE(storage.isForgetPending());
    EXPECT_FALSE(storage.isForgetLoopRunning());
}

TEST_F(SecureLocalStorageTest, ANewSessionStopsThePendingSignOutDelete)
{
    keychain.put(kSessionItem, QStringLiteral("old"));
    keychain.setLocked(true);
    gate.setQuestion({});
    test::waitForTask(storage.forgetSession());
    ASSERT_TRUE(storage.isForgetLoopRunning());

    keychain.setLocked(false);
    test::waitForTask(storage.persistSession(QStringLiteral("new")));
    clock.advanceMs(SecureLocalStorage::kForgetRetryMs * 3);
    EXPECT_EQ(keychain.contents().value(kSessionItem), QStringLiteral("new"));
    EXPECT_FALSE(storage.isForgetLoopRunning());
}

TEST_F(SecureLocalStorageTest, CredentialsNeedBothItemsAndAreNeverKeptWithoutAKeychain)
{
    keychain.setUnavailable(true);
    test::waitForTask(storage.saveCredentials(QStringLiteral("a@example.com"), QStringLiteral("typed secret")));
    EXPECT_TRUE(keychain.contents().isEmpty());
    EXPECT_THROW(test::waitForTask(storage.persistSession(QStringLiteral("{}"))), SecureStorageError);
    // No keychain at all has kept nothing: the start signs out.
    EXPECT_FALSE(test::waitForTask(storage.hasStoredCredentialsOrSession()));
    keychain.setUnavailable(false);

    keychain.put(kEmailItem, QStringLiteral("a@example.com"));
    EXPECT_FALSE(test::waitForTask(storage.getCredentials()));
    EXPECT_FALSE(test::waitForTask(storage.hasStoredCredentialsOrSession()));

    test::waitForTask(storage.saveCredentials(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    const auto credentials = test::waitForTask(storage.getCredentials());
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->email, QStringLiteral("a@example.com"));
    EXPECT_EQ(credentials->password, QStringLiteral("pw"));
    EXPECT_TRUE(test::waitForTask(storage.hasStoredCredentialsOrSession()));

    keychain.put(kEmailItem, QString());
    EXPECT_FALSE(test::waitForTask(storage.hasStoredCredentialsOrSession()));

    keychain.failKey(kPasswordItem);
    EXPECT_FALSE(test::waitForTask(storage.getCredentials()));
    EXPECT_TRUE(test::waitForTask(storage.hasStoredCredentialsOrSession()));

    keychain.failKey(QString());
    test::waitForTask(storage.clearCredentials());
    EXPECT_FALSE(keychain.contents().contains(kEmailItem));
    EXPECT_FALSE(keychain.contents().contains(kPasswordItem));
}

// A keychain that is missing is not one that is locked or failing: only the
// missing one says nothing is stored.
TEST_F(SecureLocalStorageTest, NoKeychainAtAllIsNotALockedOrFailingOne)
{
    struct Case
    {
        const char* name;
        bool unavailable;
        bool locked;
        QString failing;
        bool stored;
        bool deferredAfterStart;
    };
    const Case cases[] = {
        {"no keychain", true, false, {}, false, false},
        {"locked", false, true, {}, true, true},
        {"session item refused", false, false, kSessionItem, true, false},
        {"password item refused", false, false, kPasswordItem, true, false},
        {"open, only the e-mail", false, false, {}, false, false},
    };
    for (const Case& c : cases) {
        test::FakeSecureStore fake;
        SecureLocalStorage local{&fake, &gate};
        fake.put(kEmailItem, QStringLiteral("a@example.com"));
        fake.setUnavailable(c.unavailable);
        fake.setLocked(c.locked);
        fake.failKey(c.failing);
        // The hosted client's read at start.
        EXPECT_FALSE(test::waitForTask(local.hasAccessToken())) << c.name;
        EXPECT_EQ(local.isDeferred(), c.deferredAfterStart) << c.name;
        EXPECT_EQ(test::waitForTask(local.hasStoredCredentialsOrSession()), c.stored) << c.name;
    }
}

TEST_F(SecureLocalStorageTest, ASessionTheKeychainCannotKeepIsToldOnceEvenBeforeAnyoneListens)
{
    keychain.setUnavailable(true);
    // Before the window listens: kept for the first listener.
    test::waitForTask(storage.writeSession(QStringLiteral("{\"access_token\":\"a\"}")));
    EXPECT_TRUE(storage.sessionNotKept());
    int told = 0;
    storage.setSessionNotKeptListener([&told] { ++told; });
    EXPECT_EQ(told, 1);
    // Token refreshes fail the same way: no second notice.
    test::waitForTask(storage.writeSession(QStringLiteral("{\"access_token\":\"b\"}")));
    keychain.setUnavailable(false);
    keychain.setLocked(true);
    test::waitForTask(storage.writeSession(QStringLiteral("{\"access_token\":\"c\"}")));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(keychain.contents().isEmpty());

    // A keychain that keeps it says nothing.
    SecureLocalStorage working{&keychain, &gate};
    keychain.setLocked(false);
    int toldWorking = 0;
    working.setSessionNotKeptListener([&toldWorking] { ++toldWorking; });
    test::waitForTask(working.writeSession(QStringLiteral("{}")));
    EXPECT_EQ(toldWorking, 0);
    EXPECT_FALSE(working.sessionNotKept());
}

TEST_F(SecureLocalStorageTest, ACancelledFirstUsePromptIsPutUpOnceInARun)
{
    keychain.setNoKeyringYet(test::FakeSecureStore::PromptAnswer::cancel);
    int told = 0;
    storage.setSessionNotKeptListener([&told] { ++told; });
    // A sign-in writes the session, then the credentials; a refresh writes the session again.
    test::waitForTask(storage.writeSession(QStringLiteral("{\"access_token\":\"a\"}")));
    test::waitForTask(storage.saveCredentials(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    test::waitForTask(storage.writeSession(QStringLiteral("{\"access_token\":\"b\"}")));
    EXPECT_EQ(keychain.promptCount(), 1);
    EXPECT_TRUE(storage.writesRefused());
    EXPECT_TRUE(storage.sessionNotKept());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(keychain.contents().isEmpty());
    EXPECT_FALSE(test::waitForTask(storage.getCredentials()));
    EXPECT_THROW(test::waitForTask(storage.persistSession(QStringLiteral("{}"))), SecureStorageError);
    EXPECT_EQ(keychain.promptCount(), 1);

    // The next start asks again; accepted, everything is kept after that one prompt.
    SecureLocalStorage nextStart{&keychain, &gate};
    keychain.setNoKeyringYet(test::FakeSecureStore::PromptAnswer::accept);
    test::waitForTask(nextStart.writeSession(QStringLiteral("{\"access_token\":\"c\"}")));
    test::waitForTask(nextStart.saveCredentials(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    EXPECT_EQ(keychain.promptCount(), 2);
    EXPECT_FALSE(nextStart.writesRefused());
    EXPECT_EQ(keychain.contents().value(kSessionItem), QStringLiteral("{\"access_token\":\"c\"}"));
    EXPECT_EQ(keychain.contents().value(kPasswordItem), QStringLiteral("pw"));
}

TEST_F(SecureLocalStorageTest, ARefusedCredentialWriteStopsLaterWritesButNotDeletes)
{
    keychain.failKey(kEmailItem);
    test::waitForTask(storage.saveCredentials(QStringLiteral("a@example.com"), QStringLiteral("pw")));
    EXPECT_TRUE(storage.writesRefused());
    keychain.failKey(QString());
    const int callsBefore = keychain.callCount();
    test::waitForTask(storage.writeSession(QStringLiteral("{\"access_token\":\"a\"}")));
    EXPECT_EQ(keychain.callCount(), callsBefore);
    EXPECT_TRUE(storage.sessionNotKept());
    // A sign-out still deletes what an earlier run kept.
    keychain.put(kSessionItem, QStringLiteral("{}"));
    test::waitForTask(storage.forgetSession());
    EXPECT_FALSE(keychain.contents().contains(kSessionItem));
}

class SessionManagerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    SessionManager sessions{&prefs};
};

TEST_F(SessionManagerTest, TheSavedUserRoundTripsAndOddShapesReadAsNone)
{
    User user;
    user.id = QStringLiteral("u1");
    user.email = QStringLiteral("a@example.com");
    user.displayName = QStringLiteral("Ann");
    user.avatarUrl = QStringLiteral("https://x/a.png");
    user.phoneNumbers = {QStringLiteral("+1 555")};
    sessions.saveSession(user);
    EXPECT_TRUE(sessions.isLoggedIn());
    User expected = user;
    expected.avatarUrl.reset();
    EXPECT_EQ(sessions.getSavedUser(), expected);

    struct Case
    {
        const char* text;
        bool readable;
        int phones;
    };
    const Case cases[] = {
        {R"({"id":"u","email":"e","displayName":"d"})", true, 0},
        {R"({"id":"u","email":"e","displayName":"d","phoneNumbers":["1","2"]})", true, 2},
        {R"({"id":"u","email":"e"})", false, 0},
        {R"({"id":"u","email":"e","displayName":"d","phoneNumbers":"1"})", false, 0},
        {R"({"id":"u","email":"e","displayName":"d","phoneNumbers":[1]})", false, 0},
        {R"({"id":7,"email":"e","displayName":"d"})", false, 0},
        {"not json", false, 0},
        {"[]", false, 0},
    };
    for (const Case& c : cases) {
        prefs.setString(QStringLiteral("user_data"), QString::fromUtf8(c.text));
        const auto read = sessions.getSavedUser();
        EXPECT_EQ(read.has_value(), c.readable) << c.text;
        if (read) {
            EXPECT_EQ(read->phoneNumbers.size(), c.phones) << c.text;
        }
    }

    prefs.setString(QStringLiteral("last_route"), QStringLiteral("/tasks"));
    sessions.clearSession();
    EXPECT_FALSE(sessions.isLoggedIn());
    for (const char* key : {"is_logged_in", "user_data", "last_route"})
        EXPECT_FALSE(prefs.contains(QString::fromLatin1(key))) << key;
}

TEST_F(SessionManagerTest, PerUserKeysFollowTheSavedUser)
{
    EXPECT_EQ(sessions.selectedChatKey(), QStringLiteral("selected_chat_id"));
    EXPECT_EQ(sessions.assistantHomeKey(QStringLiteral("w1")), QStringLiteral("assistant_home_room_id_w1"));
    prefs.setString(QStringLiteral("user_data"), QStringLiteral(R"({"id":"","email":"e","displayName":"d"})"));
    EXPECT_EQ(sessions.assistantHomeKey(QStringLiteral("w1")), QStringLiteral("assistant_home_room_id_w1"));

    User user;
    user.id = QStringLiteral("u9");
    sessions.saveSession(user);
    sessions.saveSelectedChat(QStringLiteral("room-1"));
    EXPECT_EQ(prefs.getString(QStringLiteral("selected_chat_id_u9")), QStringLiteral("room-1"));
    sessions.saveSelectedChat(std::nullopt);
    EXPECT_FALSE(prefs.contains(QStringLiteral("selected_chat_id_u9")));
    sessions.saveAssistantHome(QStringLiteral("w1"), QStringLiteral("r1"));
    EXPECT_EQ(prefs.getString(QStringLiteral("assistant_home_room_id_u9_w1")), QStringLiteral("r1"));
    EXPECT_EQ(sessions.getAssistantHome(QStringLiteral("w1")), QStringLiteral("r1"));

    sessions.saveOwnAssistant(QStringLiteral("team"), Json{{"id", "a1"}});
    EXPECT_EQ(sessions.getOwnAssistant(QStringLiteral("team")), Json({{"id", "a1"}}));
    prefs.setString(QStringLiteral("own_assistant_wake_team"), QStringLiteral("[1]"));
    EXPECT_FALSE(sessions.getOwnAssistantWake(QStringLiteral("team")));
}

} // namespace
} // namespace tolvik
