#include "services/calls/active_call_store.h"

#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

class ActiveCallStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { prefs.clear(); }
    void TearDown() override { prefs.clear(); }

    ActiveCallStore store()
    {
        return ActiveCallStore({prefs, clock, [this] { return user; },
                                [this](QString id) -> QCoro::Task<std::optional<Json>> {
                                    asked.append(id);
                                    if (lookupThrows)
                                        throw std::runtime_error("offline");
                                    co_return row;
                                }});
    }

    Preferences& prefs = Preferences::instance();
    test::FakeClock clock;
    std::optional<QString> user = QStringLiteral("u1");
    std::optional<Json> row = Json{{"status", "ongoing"}, {"ended_at", nullptr}};
    bool lookupThrows = false;
    QStringList asked;
};

TEST_F(ActiveCallStoreTest, ARecordIsKeptPerUserInItsOrder)
{
    ActiveCallStore calls = store();
    calls.persist(QStringLiteral("video"), QStringLiteral("ada"), std::nullopt, QStringLiteral("s1"));
    const std::optional<QString> text = prefs.getString(QStringLiteral("brisko.active_call_v1_u1"));
    ASSERT_TRUE(text);
    const Json record = Json::parse(text->toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"session_id", "chat_room_id", "call_type", "caller_id", "saved_at"}));
    EXPECT_TRUE(record["chat_room_id"].is_null());
    const std::optional<Json> loaded = test::waitForTask(calls.loadIfStillActive());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value("session_id", std::string()), "s1") << "the stored record, not the backend's row";

    user = QStringLiteral("u2");
    calls.persist(QStringLiteral("voice"), std::nullopt, QStringLiteral("r2"), QStringLiteral("s2"));
    calls.clear(QStringLiteral("u1"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("brisko.active_call_v1_u1")));
    EXPECT_TRUE(prefs.contains(QStringLiteral("brisko.active_call_v1_u2"))) << "an explicit user clears only theirs";
    EXPECT_EQ(ActiveCallStore::keyFor(std::nullopt), QStringLiteral("brisko.active_call_v1"));
}

TEST_F(ActiveCallStoreTest, FourHoursOldIsDroppedWithoutAskingAndJustUnderIsAsked)
{
    ActiveCallStore calls = store();
    calls.persist(QStringLiteral("voice"), std::nullopt, std::nullopt, QStringLiteral("s1"));
    clock.advanceMs((3 * 60 + 59) * 60'000LL);
    EXPECT_TRUE(test::waitForTask(calls.loadIfStillActive()));
    EXPECT_EQ(asked, QStringList{QStringLiteral("s1")});
    clock.advanceMs(60'000);
    EXPECT_FALSE(test::waitForTask(calls.loadIfStillActive()));
    EXPECT_EQ(asked.size(), 1) << "four hours old: removed without a read";
    EXPECT_FALSE(prefs.contains(ActiveCallStore::keyFor(user)));
}

TEST_F(ActiveCallStoreTest, ACallTheBackendCallsOverIsRemovedAndAnUnknownAnswerKeepsIt)
{
    struct Case
    {
        const char* what;
        std::optional<Json> row;
        bool kept;
    };
    const Case cases[] = {
        {"unknown to the backend", std::nullopt, false},
        {"ongoing with an end", Json{{"status", "ongoing"}, {"ended_at", "2026-01-01T00:00:00Z"}}, false},
        {"declined", Json{{"status", "declined"}}, false},
        {"ringing", Json{{"status", "ringing"}}, true},
    };
    for (const Case& c : cases) {
        ActiveCallStore calls = store();
        calls.persist(QStringLiteral("voice"), std::nullopt, std::nullopt, QStringLiteral("s1"));
        row = c.row;
        EXPECT_EQ(test::waitForTask(calls.loadIfStillActive()).has_value(), c.kept) << c.what;
        EXPECT_EQ(prefs.contains(ActiveCallStore::keyFor(user)), c.kept) << c.what;
    }
    ActiveCallStore calls = store();
    calls.persist(QStringLiteral("voice"), std::nullopt, std::nullopt, QStringLiteral("s1"));
    lookupThrows = true;
    EXPECT_FALSE(test::waitForTask(calls.loadIfStillActive()));
    EXPECT_TRUE(prefs.contains(ActiveCallStore::keyFor(user))) << "a failed read keeps the record";
    prefs.setString(ActiveCallStore::keyFor(user), QStringLiteral("{\"call_type\":\"voice\"}"));
    EXPECT_FALSE(test::waitForTask(calls.loadIfStillActive()));
    EXPECT_FALSE(prefs.contains(ActiveCallStore::keyFor(user))) << "no session id: removed";
}

} // namespace
} // namespace tolvik
