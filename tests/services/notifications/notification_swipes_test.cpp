#include "services/notifications/notification_swipes.h"

#include "../chat/chat_service_backend_fixture.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using Record = NotificationSwipes::Record;

class NotificationSwipesTest : public test::ChatServiceBackendTest
{
protected:
    void SetUp() override
    {
        test::ChatServiceBackendTest::SetUp();
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("swipe_prefs.json")));
        options.prefs = prefs.get();
        options.baseUrl = backend.baseUrl().toString();
    }

    NotificationSwipes::TokenSource token(std::optional<QString> value)
    {
        return [value]() -> QCoro::Task<std::optional<QString>> { co_return value; };
    }
    int drain(std::optional<QString> bearer, const QString& device = QStringLiteral("dev-1"))
    {
        return test::waitForTask(NotificationSwipes::drain(token(bearer), device, options));
    }
    QList<devbackend::HttpRequest> reports()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/notifications/banner-cleared"), "POST");
    }
    static Record room(const QString& id, const QString& seq = QStringLiteral("7"))
    {
        return {{QStringLiteral("room_id"), id}, {QStringLiteral("server_seq_id"), seq}};
    }

    std::unique_ptr<Preferences> prefs;
    NotificationSwipesOptions options;
};

TEST_F(NotificationSwipesTest, RecordsNeedARoomOrPanelAndTheFiftyFirstDropsTheOldest)
{
    NotificationSwipes::record({{QStringLiteral("message_id"), QStringLiteral("m")}}, options);
    EXPECT_TRUE(NotificationSwipes::stored(options).isEmpty());

    for (int i = 0; i < NotificationSwipes::kMaxRecords + 1; ++i)
        NotificationSwipes::record(room(QStringLiteral("r%1").arg(i)), options);
    const auto kept = NotificationSwipes::stored(options);
    ASSERT_EQ(kept.size(), NotificationSwipes::kMaxRecords);
    EXPECT_EQ(kept.first().value(QStringLiteral("room_id")), QStringLiteral("r1"));
    EXPECT_EQ(kept.last().value(QStringLiteral("room_id")), QStringLiteral("r50"));
}

TEST_F(NotificationSwipesTest, ABannersInfoIsConsumedByItsFirstDismissal)
{
    prefs->clear();
    prefs->setString(NotificationSwipes::kInfoPrefix + "11", QStringLiteral(R"({"panel_id":"p1","extra":"x"})"));
    prefs->setString(NotificationSwipes::kInfoPrefix + "12", QStringLiteral(R"({"message_id":"m"})"));
    prefs->setString(NotificationSwipes::kInfoPrefix + "13", QStringLiteral(R"({"room_id": 5})"));
    for (const int id : {11, 11, 12, 13, 14})
        NotificationSwipes::recordById(id, options);
    const auto kept = NotificationSwipes::stored(options);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().value(QStringLiteral("panel_id")), QStringLiteral("p1"));
    EXPECT_EQ(kept.first().value(QStringLiteral("extra")), QStringLiteral("x"));
    for (const char* id : {"11", "12", "13"})
        EXPECT_FALSE(prefs->contains(NotificationSwipes::kInfoPrefix + id)) << id;
}

TEST_F(NotificationSwipesTest, NothingIsSentWithoutRecordsOrWithoutAToken)
{
    EXPECT_EQ(drain(alice.accessToken), 0);
    NotificationSwipes::record(room(QStringLiteral("r1")), options);
    NotificationSwipes::record(room(QStringLiteral("r2")), options);
    EXPECT_EQ(drain(std::nullopt), 0);
    EXPECT_EQ(drain(QString()), 0);
    EXPECT_TRUE(reports().isEmpty());
    EXPECT_EQ(NotificationSwipes::stored(options).size(), 2);
}

TEST_F(NotificationSwipesTest, EachRecordIsReportedWithOnlyItsUsableFields)
{
    NotificationSwipes::record(room(QStringLiteral("r1"), QStringLiteral("12")), options);
    NotificationSwipes::record(
        {{QStringLiteral("room_id"), QStringLiteral("r2")}, {QStringLiteral("server_seq_id"), QStringLiteral("12a")},
         {QStringLiteral("message_id"), QString()}, {QStringLiteral("other"), QStringLiteral("kept locally")}},
        options);
    EXPECT_EQ(drain(alice.accessToken, QString()), 2);
    const auto sent = reports();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(Json::parse(sent.at(0).body.toStdString()), Json::parse(R"({"room_id":"r1","server_seq_id":12})"));
    EXPECT_EQ(Json::parse(sent.at(1).body.toStdString()), Json::parse(R"({"room_id":"r2"})"));
    EXPECT_TRUE(NotificationSwipes::stored(options).isEmpty());

    NotificationSwipes::record({{QStringLiteral("panel_id"), QStringLiteral("p9")}}, options);
    EXPECT_EQ(drain(alice.accessToken, QStringLiteral("dev-1")), 1);
    EXPECT_EQ(Json::parse(reports().last().body.toStdString()), Json::parse(R"({"panel_id":"p9","device_id":"dev-1"})"));
}

TEST_F(NotificationSwipesTest, RefusalsAreDeliveredServerFailuresAndSilenceAreKept)
{
    const QString path = QStringLiteral("/api/v1/notifications/banner-cleared");
    NotificationSwipes::record(room(QStringLiteral("gone")), options);
    NotificationSwipes::record(room(QStringLiteral("broken")), options);
    NotificationSwipes::record(room(QStringLiteral("silent")), options);
    NotificationSwipes::record(room(QStringLiteral("next")), options);
    test::FakeClock clock;
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    // The newest override answers first: 502 for "gone", 404 for "broken",
    // silence for "silent"; "next" reaches the route itself.
    backend->overrideRoute("POST", path, silent);
    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(404, Json::object()));
    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(502, Json::object()));
    auto drained = NotificationSwipes::drain(token(alice.accessToken), QStringLiteral("dev-1"), options);
    ASSERT_TRUE(test::pumpUntil([&] { return reports().size() == 3; }));
    test::pumpUntil([] { return false; }, 50);
    clock.advanceMs(NotificationSwipes::kRequestTimeoutMs);
    EXPECT_EQ(test::waitForTask(std::move(drained)), 2);

    QStringList left;
    for (const Record& record : NotificationSwipes::stored(options))
        left << record.value(QStringLiteral("room_id"));
    EXPECT_EQ(left, (QStringList{QStringLiteral("gone"), QStringLiteral("silent")}));
}

} // namespace
} // namespace tolvik
