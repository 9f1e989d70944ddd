#include "core/chat/approval_arguments.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json argumentsJson(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

QList<ArgumentRow> rowsOfText(const char* key, const char* value)
{
    return argumentRows(QString::fromLatin1(key), argumentsJson(value));
}

} // namespace

TEST(ApprovalArguments, PlainAndNestedValuesReadAsLabelledRows)
{
    struct Case
    {
        const char* key;
        const char* value;
        QList<ArgumentRow> rows;
    };
    const std::vector<Case> cases{
        {"due_date", R"("2026-05-01")", {{QStringLiteral("Due date"), false, QStringLiteral("2026-05-01")}}},
        {"title", R"({"before": "Draft", "after": "Final"})", {{QStringLiteral("Title"), false, QStringLiteral("Draft → Final")}}},
        {"owner", R"({"name": "Ada", "team": {"id": "t1", "role": ""}})",
         {{QStringLiteral("Owner name"), false, QStringLiteral("Ada")},
          {QStringLiteral("Owner team id"), false, QStringLiteral("t1")},
          {QStringLiteral("Owner team role"), false, QStringLiteral("none")}}},
        {"labels", "[]", {{QStringLiteral("Labels"), false, QStringLiteral("none")}}},
        {"options", "{}", {{QStringLiteral("Options"), false, QStringLiteral("{}")}}},
        {"people", R"([{"name": "Ada"}, {"id": 3}, "Bo"])", {{QStringLiteral("People"), false, QStringLiteral(R"(Ada, {"id":3}, Bo)")}}},
        {"count", "3", {{QStringLiteral("Count"), false, QStringLiteral("3")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsOfText(c.key, c.value), c.rows) << c.key;
}

TEST(ApprovalArguments, ChangesOfMapsNameOnlyTheFieldsThatDiffer)
{
    EXPECT_EQ(rowsOfText("settings", R"({"before": {"a": 1, "b": "x"}, "after": {"a": 1, "b": "y"}})"),
              (QList<ArgumentRow>{{QStringLiteral("Settings b"), false, QStringLiteral("x → y")}}));
    EXPECT_TRUE(rowsOfText("settings", R"({"before": {"a": [1, 2]}, "after": {"a": [1, 2]}})").isEmpty());
    // A field only on one side changes from or to none.
    EXPECT_EQ(rowsOfText("settings", R"({"before": {}, "after": {"c": "on"}})"),
              (QList<ArgumentRow>{{QStringLiteral("Settings c"), false, QStringLiteral("none → on")}}));
}

TEST(ApprovalArguments, LostEntriesGetARemovedRow)
{
    EXPECT_EQ(rowsOfText("admin_roles", R"({"before": ["owner", "editor"], "after": ["owner"]})"),
              (QList<ArgumentRow>{{QStringLiteral("Admin roles"), false, QStringLiteral("owner, editor → owner")},
                                  {QStringLiteral("Admin roles removed"), true, QStringLiteral("editor")}}));
    EXPECT_EQ(rowsOfText("admin_roles", R"({"before": ["*", "editor"], "after": ["editor"]})").value(1),
              (ArgumentRow{QStringLiteral("Admin roles removed"), true, QStringLiteral("any")}));
    EXPECT_TRUE(rowsOfText("admin_roles", R"({"before": ["a"], "after": ["a"]})").isEmpty());
}

TEST(ApprovalArguments, RoomTableRows)
{
    EXPECT_EQ(rowsOfText("room_table", R"({"desks": {"added": [], "removed": ["Front"]}})"),
              (QList<ArgumentRow>{{QStringLiteral("Desks removed"), true, QStringLiteral("Front")}}));
    const QList<ArgumentRow> staff = rowsOfText(
        "room_table", R"({"staff_roles": {"before": {"lead": {"*": "write"}, "guest": {"front": "read"}},
                                          "after": {"lead": {"*": "write"}}}})");
    EXPECT_EQ(staff, (QList<ArgumentRow>{
                         {QStringLiteral("Staff roles"), false,
                          QStringLiteral("lead (any: write); guest (front: read) → lead (any: write)")},
                         {QStringLiteral("Staff roles removed"), true, QStringLiteral("guest")}}));
    EXPECT_EQ(rowsOfText("room_table", R"({"kinds": {"support_ticket": {"before": {"desks": ["a"]}, "after": {"desks": ["a", "b"]}}}})"),
              (QList<ArgumentRow>{{QStringLiteral("Support ticket desks"), false, QStringLiteral("a → a, b")}}));
    EXPECT_EQ(rowsOfText("room_table", R"({"name": "Help"})"),
              (QList<ArgumentRow>{{QStringLiteral("Room table name"), false, QStringLiteral("Help")}}));
}

} // namespace tolvik
