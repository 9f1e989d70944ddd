#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

class ChatUploadRoutesTest : public ::testing::Test
{
protected:
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"));
    DevBackendAccount bob = server.createAccount(QStringLiteral("bob@example.com"));
    QString roomId = server->createRoom(QStringLiteral("group"), QStringLiteral("Files"), QString(), alice.userId,
                                        {alice.userId});
    QString uploads() const { return QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"); }
};

TEST_F(ChatUploadRoutesTest, LinksAreForMembersAndWithinTheLimit)
{
    const HttpResult link = http.postJson(uploads(), Json{{"file_name", "q3/report..pdf"}, {"size_bytes", 10}}, alice.accessToken);
    ASSERT_EQ(link.status, 200) << link.body.toStdString();
    const QString path = QString::fromStdString(link.json()["path"].get<std::string>());
    EXPECT_TRUE(path.startsWith(QStringLiteral("chat_uploads/") + roomId + QLatin1Char('/')));
    // The name stays one segment.
    EXPECT_TRUE(path.endsWith(QStringLiteral("_q3_report..pdf"))) << path.toStdString();
    EXPECT_EQ(path.count(QLatin1Char('/')), 2);
    const QString uploadUrl = QString::fromStdString(link.json()["upload_url"].get<std::string>());
    EXPECT_TRUE(uploadUrl.startsWith(server.baseUrl().toString() + QStringLiteral("/storage/v1/object/upload/sign/documents/chat_uploads/")));

    EXPECT_EQ(http.postJson(uploads(), Json{{"file_name", "a"}, {"size_bytes", 1}}).status, 401);
    EXPECT_EQ(http.postJson(uploads(), Json{{"file_name", "a"}, {"size_bytes", 1}}, bob.accessToken).status, 404);
    for (const Json& bad : {Json{{"size_bytes", 1}}, Json{{"file_name", ""}, {"size_bytes", 1}},
                            Json{{"file_name", "a"}, {"size_bytes", -1}}, Json{{"file_name", "a"}, {"size_bytes", 1.5}},
                            Json::array()})
        EXPECT_EQ(http.postJson(uploads(), bad, alice.accessToken).status, 422) << bad.dump();

    server->setMaxUploadBytes(100);
    EXPECT_EQ(http.postJson(uploads(), Json{{"file_name", "a"}, {"size_bytes", 100}}, alice.accessToken).status, 200);
    EXPECT_EQ(http.postJson(uploads(), Json{{"file_name", "a"}, {"size_bytes", 101}}, alice.accessToken).status, 413);
    const HttpResult limits = http.get(QStringLiteral("/api/v1/chat/uploads/limits"), alice.accessToken);
    ASSERT_EQ(limits.status, 200);
    EXPECT_EQ(limits.json(), (Json{{"max_file_bytes", 100}}));
}

} // namespace tolvik::test
