#include "services/entities/entity_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/devbackend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class EntityServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        me = backend.createAccount(QStringLiteral("me@example.com"), QStringLiteral("Me"));
        BackendJsonClient::setAccessTokenSource([this] { return token; });
        token = me.accessToken;
    }
    void TearDown() override { BackendJsonClient::setAccessTokenSource({}); }

    std::optional<EntityRef> lookUp(const QString& id)
    {
        return test::waitForTask(EntityService::instance().getEntityRef(id));
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount me;
    std::optional<QString> token;
};

// A room's task is the entity behind the room's id and leads to the task; a
// plain room has no place to open; rooms of others, unknown ids and a
// signed-out client give none.
TEST_F(EntityServiceTest, TheStandInResolvesEntitiesOfTheUsersRoomsOnly)
{
    const QString taskRoom = backend->createRoom(QStringLiteral("task"), QStringLiteral("Ship it"), QString(), me.userId,
                                                 {me.userId});
    backend->store().setRoomExtras(taskRoom, Json{{"task_id", "t 1"}});
    const QString plainRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("Lounge"), QString(), me.userId,
                                                  {me.userId});
    const auto other = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    const QString othersRoom = backend->createRoom(QStringLiteral("task"), QStringLiteral("Hers"), QString(),
                                                   other.userId, {other.userId});
    backend->store().setRoomExtras(othersRoom, Json{{"task_id", "t2"}});

    const std::optional<EntityRef> task = lookUp(taskRoom);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->type, QStringLiteral("task"));
    EXPECT_EQ(task->routePath(), std::optional<QString>(QStringLiteral("/tasks/t%201")));

    const std::optional<EntityRef> plain = lookUp(plainRoom);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->routePath());

    EXPECT_FALSE(lookUp(othersRoom));
    EXPECT_FALSE(lookUp(QStringLiteral("nope")));
    EXPECT_FALSE(lookUp(QString()));
    token.reset();
    EXPECT_FALSE(lookUp(taskRoom));
}

} // namespace
} // namespace tolvik
