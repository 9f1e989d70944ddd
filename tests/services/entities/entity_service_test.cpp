#include "services/entities/entity_service.h"

#include "core/chat/pending_room_ids.h"
#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "chat/mentionable_entity_routes.h"
#include "services/backend/api_errors.h"
#include "documents/document_records.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "support/fixtures/devbackend_fixture.h"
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
        token = me.accessToken;
    }

    std::optional<EntityRef> lookUp(const QString& id)
    {
        return test::waitForTask(service.getEntityRef(id));
    }

    test::DevBackendFixture backend;
    std::optional<QString> token;
    EntityService service{[this] { return token; }};
    test::DevBackendAccount me;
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
    const qsizetype asked = backend->requestLog().size();
    EXPECT_FALSE(lookUp(taskRoom));
    EXPECT_EQ(backend->requestLog().size(), asked) << "nothing is sent while signed out";
}

// A task the user sees and a document of the user's team are entities under
// their own ids; an id that is no single path segment is never sent.
TEST_F(EntityServiceTest, TasksAndDocumentsOfTheStandInResolveByTheirIds)
{
    const QString team = backend->createTeam(QStringLiteral("Crew"), QStringLiteral("workspace"), me.userId);
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Crew room"), team, me.userId,
                                             {me.userId});
    devbackend::standInPutTask(backend->store(), Json{{"id", "task-9"}, {"title", "Write the plan"},
                                                      {"created_by", me.userId.toStdString()},
                                                      {"chat_room_id", room.toStdString()},
                                                      {"created_at", "2026-01-02T10:00:00Z"},
                                                      {"updated_at", "2026-01-03T10:00:00Z"}});
    backend->store().setMeta(QStringLiteral("document:doc-4"),
                             QString::fromStdString(Json{{"id", "doc-4"}, {"title", "Plan"}, {"team_id", team.toStdString()}}.dump()));
    devbackend::documentRoutesIndex(backend->store(), team, QStringLiteral("doc-4"));
    const std::optional<EntityRef> task = lookUp(QStringLiteral("task-9"));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->type, QStringLiteral("task"));
    EXPECT_EQ(task->routePath(), std::optional<QString>(QStringLiteral("/tasks/task-9")));
    const std::optional<EntityRef> document = lookUp(QStringLiteral("doc-4"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->type, QStringLiteral("document"));
    EXPECT_EQ(document->sourceId, QStringLiteral("doc-4"));

    const qsizetype asked = backend->requestLog().size();
    for (const char* id : {"a/b", "..", "."})
        EXPECT_FALSE(lookUp(QString::fromLatin1(id))) << id;
    EXPECT_EQ(backend->requestLog().size(), asked);

    // The room's task and its team's document are what it may mention.
    const QList<Entity> both = test::waitForTask(
        service.getMentionableEntities(room, {EntityType::task, EntityType::document}));
    EXPECT_EQ(backend->requestLog().last().queryValue(QStringLiteral("entity_types")), QStringLiteral("task,document"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].id, QStringLiteral("task-9"));
    EXPECT_EQ(both[0].chatRoomId, room);
    EXPECT_EQ(both[1].id, QStringLiteral("doc-4"));
    EXPECT_EQ(both[1].type, EntityType::document);
    const QList<Entity> all = test::waitForTask(service.getMentionableEntities(room, {}));
    EXPECT_EQ(all.size(), 2);
    EXPECT_FALSE(backend->requestLog().last().hasQueryValue(QStringLiteral("entity_types")));
    EXPECT_EQ(backend->requestLog().last().queryValue(QStringLiteral("chat_room_id")), room);

    const auto other = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    token = other.accessToken;
    EXPECT_FALSE(lookUp(QStringLiteral("task-9"))) << "a task of someone else";
    EXPECT_FALSE(lookUp(QStringLiteral("doc-4"))) << "a document of another team";
}

Json mentionableItem(const char* id, const char* type, const char* title)
{
    return Json{{"id", id}, {"type", type}, {"title", title}, {"created_at", "2026-01-02T10:00:00Z"},
                {"updated_at", "2026-01-02T10:00:00Z"}};
}

// The room's items of the asked kinds come back in order; a failure is thrown,
// never answered as an empty list.
TEST_F(EntityServiceTest, MentionableEntitiesFilterByKindAndFailLoudly)
{
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Lounge"), QString(), me.userId,
                                             {me.userId});
    devbackend::standInPutMentionableEntities(
        backend->store(), room,
        Json::array({mentionableItem("t1", "task", "Ship it"), mentionableItem("d1", "document", "Plan"),
                     mentionableItem("s1", "subtask", "Tests"), Json{{"id", "broken"}}}));
    auto idsOf = [](const QList<Entity>& entities) {
        QStringList ids;
        for (const Entity& e : entities)
            ids.append(e.id);
        return ids;
    };

    EXPECT_EQ(idsOf(test::waitForTask(service.getMentionableEntities(room, {}))),
              (QStringList{"t1", "d1", "s1"}))
        << "an unreadable item is skipped";
    EXPECT_EQ(idsOf(test::waitForTask(
                  service.getMentionableEntities(room, {EntityType::task, EntityType::subtask}))),
              (QStringList{"t1", "s1"}));
    const auto request = backend->requestLog().last();
    EXPECT_EQ(request.queryValue(QStringLiteral("entity_types")), QStringLiteral("task,subtask"));
    EXPECT_EQ(request.queryValue(QStringLiteral("chat_room_id")), room);

    // A new chat or thread not yet sent has nothing to mention and is not asked about.
    const qsizetype asked = backend->requestLog().size();
    for (const QString& pending : {pendingDraftRoomId(Instant::fromMicros(1'700'000'000'000'000)),
                                   pendingThreadRoomId(QStringLiteral("m1"))})
        EXPECT_TRUE(test::waitForTask(service.getMentionableEntities(pending, {})).isEmpty()) << pending.toStdString();
    EXPECT_EQ(backend->requestLog().size(), asked);

    const auto other = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    const QString hers = backend->createRoom(QStringLiteral("group"), QStringLiteral("Hers"), QString(), other.userId,
                                             {other.userId});
    EXPECT_ANY_THROW(test::waitForTask(service.getMentionableEntities(hers, {})));
    token.reset();
    try {
        test::waitForTask(service.getMentionableEntities(room, {}));
        ADD_FAILURE() << "signed out must throw";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No auth token available"));
    }
}

} // namespace
} // namespace tolvik
