#include "models/agents/group_wendo.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(GroupWendoInfo, ReadsTheGroupRecordByExactTypes)
{
    struct Case
    {
        const char* what;
        Json record;
        std::optional<GroupWendo> wendo;
        bool canAdd;
    };
    const Case cases[] = {
        {"no assistant and none may be added", Json{{"id", "g1"}, {"wendo", nullptr}, {"can_add_wendo", false}},
         std::nullopt, false},
        {"no assistant, one may be added", Json{{"wendo", nullptr}, {"can_add_wendo", true}}, std::nullopt, true},
        {"a number as actor id is no assistant", Json{{"wendo", {{"actor_id", 42}, {"name", "Ops Wendo"}}}},
         std::nullopt, false},
        {"a wendo that is not an object", Json{{"wendo", "agent-1"}, {"can_add_wendo", "true"}}, std::nullopt, false},
        {"an empty brief is none, a non-text name is empty, only true configures",
         Json{{"wendo", {{"actor_id", "agent-1"}, {"name", 7}, {"brief", ""}, {"can_configure", 1}}}},
         GroupWendo{QStringLiteral("agent-1"), QString(), std::nullopt, false}, false},
        {"a full assistant",
         Json{{"wendo", {{"actor_id", "agent-2"}, {"name", "Ops's Wendo"}, {"brief", "Triage"}, {"can_configure", true}}},
              {"can_add_wendo", false}},
         GroupWendo{QStringLiteral("agent-2"), QStringLiteral("Ops's Wendo"), QStringLiteral("Triage"), true}, false},
        {"not an object", Json::array({1}), std::nullopt, false},
    };
    for (const Case& c : cases) {
        const GroupWendoInfo info = GroupWendoInfo::fromJson(c.record);
        EXPECT_EQ(info.wendo, c.wendo) << c.what;
        EXPECT_EQ(info.canAddWendo, c.canAdd) << c.what;
    }
}

TEST(GroupWendoInfo, TheStoredFormKeepsOnlyItsKeysAndReadsBackTheSame)
{
    GroupWendoInfo none;
    none.canAddWendo = true;
    EXPECT_EQ(none.toJson().dump(), R"({"can_add_wendo":true})");

    GroupWendoInfo held;
    held.wendo = GroupWendo{QStringLiteral("agent-2"), QStringLiteral("Ops's Wendo"), std::nullopt, true};
    EXPECT_EQ(held.toJson().dump(),
              R"({"wendo":{"actor_id":"agent-2","name":"Ops's Wendo","can_configure":true},"can_add_wendo":false})");
    EXPECT_EQ(GroupWendoInfo::fromJson(held.toJson()), held);
    held.wendo->brief = QStringLiteral("Triage");
    EXPECT_EQ(GroupWendoInfo::fromJson(held.toJson()), held);
}

} // namespace
} // namespace tolvik
