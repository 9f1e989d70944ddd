#include "core/links/internal_links.h"
#include "models/common/record_json.h"
#include "models/work/entity.h"
#include "models/work/work_ref.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json entityJson(Json overrides = Json::object())
{
    Json json = Json::parse(R"({"id": "e1", "type": "document", "title": "Plan",
        "created_at": "2024-05-01T10:00:00Z", "updated_at": "2024-05-02T10:00:00.5Z"})");
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        json[it.key()] = it.value();
    return json;
}

TEST(WorkEntities, EntityReadsWritesAndRoundTrips)
{
    const Entity entity = Entity::fromJson(entityJson({{"metadata", {{"b", 1}, {"a", 2}}}, {"parent_id", "p"}}));
    EXPECT_EQ(entity.type, EntityType::document);
    EXPECT_EQ(entity.typeName(), QStringLiteral("Document"));
    EXPECT_EQ(entity.icon(), QStringLiteral("📄"));
    const Json written = entity.toJson();
    EXPECT_EQ(written.dump(),
              R"({"id":"e1","type":"document","title":"Plan","parent_id":"p","root_task_id":null,)"
              R"("chat_room_id":null,"searchable_text":null,"metadata":{"b":1,"a":2},)"
              R"("created_at":"2024-05-01T10:00:00.000Z","updated_at":"2024-05-02T10:00:00.500Z"})");
    EXPECT_EQ(Entity::fromJson(written), entity);

    const Entity unknown = Entity::fromJson(entityJson({{"type", "epic"}}));
    EXPECT_EQ(unknown.type, EntityType::task);
    EXPECT_EQ(unknown.icon(), QStringLiteral("📌"));
}

TEST(WorkEntities, EntityRefusesMissingOrMistypedValues)
{
    const Json bad[] = {
        entityJson({{"id", nullptr}}),         entityJson({{"title", 3}}),
        entityJson({{"type", nullptr}}),       entityJson({{"created_at", "yesterday"}}),
        entityJson({{"updated_at", 5}}),       entityJson({{"parent_id", 5}}),
        entityJson({{"metadata", "x"}}),       entityJson({{"searchable_text", false}}),
    };
    for (const Json& json : bad) {
        SCOPED_TRACE(json.dump());
        EXPECT_THROW(Entity::fromJson(json), RecordFormatError);
    }
    EXPECT_FALSE(Entity::fromJson(entityJson({{"metadata", nullptr}})).metadata);
}

TEST(WorkEntities, PreviewCutsAfterOneHundredCharacters)
{
    Entity entity = Entity::fromJson(entityJson());
    EXPECT_EQ(entity.previewText(), QStringLiteral("Plan"));
    entity.searchableText = QString();
    EXPECT_EQ(entity.previewText(), QStringLiteral("Plan"));
    entity.searchableText = QString(100, QLatin1Char('a'));
    EXPECT_EQ(entity.previewText(), QString(100, QLatin1Char('a')));
    entity.searchableText = QString(101, QLatin1Char('b'));
    EXPECT_EQ(entity.previewText(), QString(100, QLatin1Char('b')) + QStringLiteral("..."));
}

TEST(WorkEntities, EntityRefRoutesBySourceKind)
{
    struct Case
    {
        const char* json;
        std::optional<QString> route;
    };
    const Case cases[] = {
        {R"({"id": "e", "type": "task", "source_type": "document", "source_id": "d 1"})", documentRoute(QStringLiteral("d 1"))},
        {R"({"id": "e", "type": "subtask", "source_id": "t1"})", taskRoute(QStringLiteral("t1"))},
        {R"({"id": "e", "type": "paragraph", "source_type": "code_file", "source_id": "f"})", documentRoute(QStringLiteral("f"))},
        {R"({"id": "e", "type": "task", "source_id": ""})", std::nullopt},
        {R"({"id": "e", "type": "task"})", std::nullopt},
        {R"({"id": "e", "type": "task", "source_type": "message", "source_id": "m"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(EntityRef::fromJson(Json::parse(c.json)).routePath(), c.route);
    }
    EXPECT_THROW(EntityRef::fromJson(Json::parse(R"({"id": "e", "type": "task", "title": 4})")), RecordFormatError);
    EXPECT_THROW(EntityRef::fromJson(Json::parse(R"({"id": "e"})")), RecordFormatError);
    EXPECT_THROW(EntityRef::fromJson(Json::parse(R"({"id": "e", "type": "t", "source_id": 1})")), RecordFormatError);
}

TEST(WorkEntities, WorkRefAcceptsOnlyReferencesThatNameTheirTarget)
{
    struct Case
    {
        const char* json;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"kind": "contact", "email": "a@b.c"})", true},
        {R"({"kind": "contact", "title": "Ann"})", true},
        {R"({"kind": "contact"})", false},
        {R"({"kind": "task", "title": "T"})", false},
        {R"({"kind": "task", "id": 5})", false},
        {R"({"kind": "task", "id": ""})", false},
        {R"({"kind": "task", "id": "t1"})", true},
        {R"({"kind": "link", "id": "x"})", false},
        {R"({"kind": "link", "url": "https://a"})", true},
        {R"({"kind": "epic", "id": "x"})", false},
        {R"({"kind": 1, "id": "x"})", false},
        {R"("task")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(WorkRef::tryParse(Json::parse(c.json)).has_value(), c.accepted);
    }
}

TEST(WorkEntities, WorkRefReadsFieldsAndWritesPresentOnes)
{
    const std::optional<WorkRef> ref = WorkRef::tryParse(Json::parse(
        R"({"room_id": "r", "kind": "task", "id": "t1", "title": "", "rel": "blocks", "status": "in_progress",
            "due_date": "2024-05-01", "assignee_name": "Ann", "url": 4})"));
    ASSERT_TRUE(ref);
    EXPECT_TRUE(ref->title.isEmpty());
    EXPECT_TRUE(ref->url.isEmpty());
    EXPECT_FALSE(ref->rel);
    EXPECT_EQ(ref->name(), QStringLiteral("Untitled"));
    EXPECT_EQ(ref->toJson().dump(),
              R"({"kind":"task","id":"t1","status":"in_progress","due_date":"2024-05-01","assignee_name":"Ann","room_id":"r"})");
    EXPECT_EQ(WorkRef::tryParse(ref->toJson()), ref);

    const WorkRef waiting = ref->withRel();
    EXPECT_EQ(waiting.rel, WorkRefRel::waitsOn);
    EXPECT_EQ(waiting.toJson()["rel"], "waits_on");
    EXPECT_EQ(waiting.toWriteJson().dump(), R"({"kind":"task","id":"t1"})");

    WorkRef titled = waiting;
    titled.title = QStringLiteral("Ship");
    EXPECT_EQ(titled.toWriteJson().dump(), R"({"kind":"task","id":"t1","title":"Ship"})");
    EXPECT_EQ(WorkRef::tryParse(Json::parse(R"({"kind": "room", "id": "r", "rel": "cleared_by"})"))->rel,
              WorkRefRel::clearedBy);
}

TEST(WorkEntities, WorkRefListsKeepTheAcceptedReferences)
{
    EXPECT_TRUE(WorkRef::listFrom(Json::parse(R"({"kind": "task", "id": "t"})")).isEmpty());
    const QList<WorkRef> refs =
        WorkRef::listFrom(Json::parse(R"([{"kind": "task", "id": "t"}, "text", {"kind": "task"}])"));
    ASSERT_EQ(refs.size(), 1);
    EXPECT_EQ(refs[0].id, QStringLiteral("t"));
}

} // namespace
} // namespace tolvik
