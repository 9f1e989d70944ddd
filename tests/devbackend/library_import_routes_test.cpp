#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "devbackend/wire_probes.h"

#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

class LibraryImportRoutesTest : public ::testing::Test
{
protected:
    LibraryImportRoutesTest()
    {
        ana = server.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        bo = server.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = {})
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {{"Authorization", QStringLiteral("Bearer %1").arg(who.accessToken).toUtf8()},
                          {"Content-Type", "application/json"}});
    }
    Json imports(const DevBackendAccount& who)
    {
        const HttpResult answer = call(who, "GET", QStringLiteral("/api/v1/imports/"));
        EXPECT_EQ(answer.status, 200);
        return Json::parse(answer.body.toStdString())["imports"];
    }
    // The "import.progress" data in the user's inbox, in order.
    QList<Json> progressEvents(const DevBackendAccount& who)
    {
        QList<Json> events;
        for (const auto& [id, entry] : server->store().inboxAfter(who.userId, 0, 0, 1000)) {
            if (entry["type"] == "import.progress")
                events.append(entry["data"]);
        }
        return events;
    }

    FakeClock clock;
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ana, bo;
};

TEST_F(LibraryImportRoutesTest, ASyncRunsFileByFileAndPublishesEachStep)
{
    const HttpResult started = call(ana, "POST", QStringLiteral("/api/v1/imports/google-drive"),
                                    Json{{"google_email", "Ana@Example.com"}});
    ASSERT_EQ(started.status, 200);
    EXPECT_EQ(Json::parse(started.body.toStdString())["effect"], "Syncing Google Drive");
    Json list = imports(ana);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["source_type"], "gdrive");
    EXPECT_EQ(list[0]["source_ref"], "Ana@Example.com");
    EXPECT_EQ(list[0]["status"], "in_progress");
    EXPECT_TRUE(imports(bo).empty());

    clock.advanceMs(10000);
    list = imports(ana);
    EXPECT_EQ(list[0]["status"], "completed");
    EXPECT_EQ(list[0]["files_processed"], list[0]["file_count"]);
    const QList<Json> events = progressEvents(ana);
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.first()["status"], "in_progress");
    EXPECT_EQ(events.first()["files_processed"], 0);
    EXPECT_EQ(events.last()["status"], "completed");
    for (const Json& event : events) {
        EXPECT_EQ(event["import_id"], list[0]["id"]);
        EXPECT_EQ(event["source_type"], "gdrive");
    }
    EXPECT_TRUE(progressEvents(bo).isEmpty());

    // The same account again reuses its row; another's delete finds nothing.
    ASSERT_EQ(call(ana, "POST", QStringLiteral("/api/v1/imports/google-drive"), Json{{"google_email", "ana@example.com"}}).status, 200);
    EXPECT_EQ(imports(ana).size(), 1u);
    const QString id = QString::fromStdString(list[0]["id"].get<std::string>());
    EXPECT_EQ(call(bo, "DELETE", QStringLiteral("/api/v1/imports/") + id).status, 404);
    const HttpResult removed = call(ana, "DELETE", QStringLiteral("/api/v1/imports/") + id);
    ASSERT_EQ(removed.status, 200);
    EXPECT_EQ(Json::parse(removed.body.toStdString())["effect"], "Removed");
    EXPECT_TRUE(imports(ana).empty());
}

TEST_F(LibraryImportRoutesTest, PhoneNumbersAreKeptOnTheProfileAsAListOfTexts)
{
    EXPECT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/users/me"), Json{{"phone_numbers", {"+91 98765", 5}}}).status, 422);
    ASSERT_EQ(call(ana, "PUT", QStringLiteral("/api/v1/users/me"), Json{{"phone_numbers", {"+91 98765", "+91 98765"}}}).status,
              200);
    const HttpResult me = call(ana, "GET", QStringLiteral("/api/v1/users/me"));
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(Json::parse(me.body.toStdString())["phone_numbers"], (Json{"+91 98765", "+91 98765"}));
    const HttpResult other = call(bo, "GET", QStringLiteral("/api/v1/users/me"));
    EXPECT_EQ(Json::parse(other.body.toStdString())["phone_numbers"], Json::array());
}

} // namespace tolvik::test
