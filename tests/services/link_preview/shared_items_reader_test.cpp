#include "services/link_preview/shared_items_reader.h"

#include "../chat/chat_commands_backend_fixture.h"
#include "services/backend/backend_json_client.h"
#include "store.h"

#include <QUrlQuery>

namespace tolvik {
namespace {

class SharedItemsReaderTest : public test::ChatCommandsBackendTest
{
protected:
    void SetUp() override
    {
        ChatCommandsBackendTest::SetUp();
        backend->store().setMeta(QStringLiteral("shared_item:task:t1"),
                                 QStringLiteral(R"({"type": "task", "id": "t1", "title": "Fix"})"));
        backend->store().setMeta(QStringLiteral("shared_item:meeting:m1"),
                                 QStringLiteral(R"({"type": "meeting", "id": "m1", "title": "Sync"})"));
    }
    static constexpr const char* kPath = "/api/v1/internal-link-preview/items";

    std::optional<QString> token;
};

TEST_F(SharedItemsReaderTest, OneRefPerReferenceAndOnlyKnownItemsComeBack)
{
    token = alice.accessToken;
    const std::optional<QList<Json>> items = test::waitForTask(fetchSharedItems(
        [this] { return token; }, {{QStringLiteral("t1"), SharedItemType::task}, {QStringLiteral("nope"), SharedItemType::document},
         {QStringLiteral("m1"), SharedItemType::meeting}}));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ((*items)[0]["id"], "t1");
    EXPECT_EQ((*items)[1]["title"], "Sync");
    const auto logged = backend->requestsTo(QString::fromLatin1(kPath), "GET");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(QUrlQuery(logged[0].query).allQueryItemValues(QStringLiteral("ref"), QUrl::FullyDecoded),
              (QStringList{QStringLiteral("task:t1"), QStringLiteral("document:nope"), QStringLiteral("meeting:m1")}));
    EXPECT_EQ(logged[0].bearerToken(), alice.accessToken.toUtf8());
}

TEST_F(SharedItemsReaderTest, NoTokenOrARefusalAnswersNone)
{
    EXPECT_EQ(test::waitForTask(fetchSharedItems([this] { return token; }, {{QStringLiteral("t1"), SharedItemType::task}})), std::nullopt);
    EXPECT_TRUE(backend->requestsTo(QString::fromLatin1(kPath)).isEmpty());

    token = alice.accessToken;
    backend->overrideRoute("GET", QString::fromLatin1(kPath), devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_EQ(test::waitForTask(fetchSharedItems([this] { return token; }, {{QStringLiteral("t1"), SharedItemType::task}})), std::nullopt);

    backend->overrideRoute("GET", QString::fromLatin1(kPath), devbackend::ScriptedAnswer::json(200, Json::object()));
    const std::optional<QList<Json>> empty = test::waitForTask(fetchSharedItems([this] { return token; }, {{QStringLiteral("t1"), SharedItemType::task}}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

} // namespace
} // namespace tolvik
