#include "models/common/record_json.h"
#include "models/search/search_result.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolvik {
namespace {

TEST(SearchResult, TypesAndLabelsFromTheWire)
{
    const std::pair<const char*, const char*> cases[] = {
        {"document", "Document"}, {"code_file", "Document"}, {"task", "Task"},         {"subtask", "Task"},
        {"chat", "Chat"},         {"human", "Person"},       {"user", "Person"},       {"decision", "Decision"},
        {"agent", "Agent"},       {"goal", "Item"},          {"", "Item"},             {"Task", "Item"},
    };
    for (const auto& [wire, label] : cases) {
        SCOPED_TRACE(wire);
        EXPECT_EQ(searchResultTypeLabel(searchResultTypeFromString(QString::fromLatin1(wire))),
                  QString::fromLatin1(label));
    }
    const SearchResult hit = SearchResult::fromJson(Json{{"entity_id", "e"}, {"type", "code_file"}});
    EXPECT_EQ(hit.type, SearchResultType::document);
    EXPECT_EQ(hit.rawType, QStringLiteral("code_file"));
}

TEST(SearchResult, RoutesFollowTheNavigationKindAndKeepIdsWhole)
{
    struct Case
    {
        Json navigation;
        const char* type;
        std::optional<QString> route;
    };
    const Case cases[] = {
        {Json{{"kind", "chat"}, {"id", "t1"}, {"parent_id", "p1"}}, "chat", QStringLiteral("/chats?id=p1&thread=t1")},
        {Json{{"kind", "chat"}, {"id", "r1"}}, "chat", QStringLiteral("/chats?id=r1")},
        {Json{{"kind", "chat"}, {"id", "a&b"}}, "chat", QStringLiteral("/chats?id=a%26b")},
        {Json{{"kind", "chat"}, {"id", "t?x=1"}, {"parent_id", "p/2"}}, "chat",
         QStringLiteral("/chats?id=p%2F2&thread=t%3Fx%3D1")},
        {Json{{"kind", "user"}, {"id", "u1"}}, "human", QStringLiteral("/player/u1")},
        {Json{{"kind", "human"}, {"id", "../x"}}, "human", QStringLiteral("/player/..%2Fx")},
        {Json{{"kind", "task"}, {"id", "t1"}}, "task", QStringLiteral("/tasks/t1")},
        {Json{{"kind", "subtask"}, {"id", "s1"}}, "document", QStringLiteral("/tasks/s1")},
        {Json{{"kind", "document"}, {"id", "d1"}}, "task", QStringLiteral("/documents")},
        {Json{{"kind", "code_file"}, {"id", "d1"}}, "document", QStringLiteral("/documents")},
        {Json{{"kind", "decision"}, {"id", "x"}}, "task", std::nullopt},
        {Json{{"kind", "agent"}, {"id", "x"}}, "agent", std::nullopt},
        {Json{{"kind", "chat"}}, "chat", std::nullopt},
        {Json{{"id", "r1"}}, "chat", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.navigation.dump());
        const SearchResult hit = SearchResult::fromJson(Json{{"type", c.type}, {"navigation", c.navigation}});
        EXPECT_EQ(hit.route(), c.route);
    }
    EXPECT_EQ(SearchResult::fromJson(Json{{"entity_id", "e"}}).route(), std::nullopt);
}

TEST(SearchResult, AChatHitWhoseEntityIsNotItsRoomStandsForAMessage)
{
    struct Case
    {
        Json hit;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {Json{{"entity_id", "m1"}, {"navigation", {{"kind", "chat"}, {"id", "r1"}}}}, QStringLiteral("m1")},
        {Json{{"entity_id", "m2"}, {"navigation", {{"kind", "chat"}, {"id", "t1"}, {"parent_id", "p1"}}}},
         QStringLiteral("m2")},
        {Json{{"entity_id", "r1"}, {"navigation", {{"kind", "chat"}, {"id", "r1"}}}}, std::nullopt},
        {Json{{"entity_id", "t1"}, {"navigation", {{"kind", "chat"}, {"id", "t1"}, {"parent_id", "p1"}}}},
         std::nullopt},
        {Json{{"entity_id", "p1"}, {"navigation", {{"kind", "chat"}, {"id", "t1"}, {"parent_id", "p1"}}}},
         std::nullopt},
        {Json{{"navigation", {{"kind", "chat"}, {"id", "r1"}}}}, std::nullopt},
        {Json{{"entity_id", "m1"}, {"navigation", {{"kind", "task"}, {"id", "t1"}}}}, std::nullopt},
        {Json{{"entity_id", "m1"}, {"navigation", {{"kind", "chat"}}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit.dump());
        EXPECT_EQ(SearchResult::fromJson(c.hit).messageId(), c.message);
    }
}

TEST(SearchResult, DetailIsTheFirstNonBlankOfSubtitleAndSnippet)
{
    struct Case
    {
        Json hit;
        std::optional<QString> detail;
    };
    const Case cases[] = {
        {Json{{"subtitle", "   "}, {"snippet", " text "}}, QStringLiteral(" text ")},
        {Json{{"subtitle", "Sub"}, {"snippet", "text"}}, QStringLiteral("Sub")},
        {Json{{"subtitle", nullptr}, {"snippet", ""}}, std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit.dump());
        EXPECT_EQ(SearchResult::fromJson(c.hit).detail(), c.detail);
    }
}

TEST(SearchResult, ActorsAreReadLeniently)
{
    const auto actorOf = [](const Json& actor) { return SearchResult::fromJson(Json{{"actor", actor}}).actor; };
    const auto seven = actorOf(Json{{"id", 7}, {"kind", "human"}, {"personal", true}, {"own", "true"}});
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->id, QStringLiteral("7"));
    EXPECT_TRUE(seven->personal);
    EXPECT_FALSE(seven->own);
    EXPECT_EQ(seven->seatable, std::nullopt);
    EXPECT_FALSE(actorOf(Json{{"id", "u1"}}));
    EXPECT_FALSE(actorOf(Json{{"id", "u1"}, {"kind", ""}}));
    EXPECT_FALSE(actorOf(Json{{"kind", "human"}}));
    EXPECT_FALSE(actorOf(Json("u1")));

    const auto plainAgent = actorOf(Json{{"id", "a"}, {"kind", "agent"}, {"seatable", true}});
    ASSERT_TRUE(plainAgent);
    EXPECT_TRUE(plainAgent->isAgent());
    EXPECT_FALSE(plainAgent->customAgent);
    EXPECT_EQ(plainAgent->seatable, true);
    const auto custom = actorOf(Json{{"id", "a"}, {"kind", "agent"}, {"is_default", false}, {"agent_type", "coder"}});
    ASSERT_TRUE(custom);
    EXPECT_TRUE(custom->customAgent);
    EXPECT_EQ(custom->agentType, QStringLiteral("coder"));
    EXPECT_FALSE(actorOf(Json{{"id", "h"}, {"kind", "human"}, {"is_default", false}})->customAgent);

    // A wrongly typed value fails the hit even when the actor would be dropped.
    EXPECT_THROW(actorOf(Json{{"kind", "human"}, {"agent_type", 3}}), RecordFormatError);
}

TEST(SearchResult, WronglyTypedKeysFailAndEqualityIsByEntity)
{
    for (const char* key : {"entity_id", "title", "subtitle", "snippet", "type", "match_reason"}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(SearchResult::fromJson(Json{{key, 1}}), RecordFormatError);
        EXPECT_NO_THROW(SearchResult::fromJson(Json{{key, nullptr}}));
    }
    EXPECT_THROW(SearchResult::fromJson(Json{{"navigation", Json{{"id", 5}}}}), RecordFormatError);
    EXPECT_THROW(SearchResult::fromJson(Json{{"navigation", Json::array()}}), RecordFormatError);

    const SearchResult a = SearchResult::fromJson(Json{{"entity_id", "e"}, {"title", "A"}});
    const SearchResult b = SearchResult::fromJson(Json{{"entity_id", "e"}, {"title", "B"}});
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.sameAs(b));
}

} // namespace
} // namespace tolvik
