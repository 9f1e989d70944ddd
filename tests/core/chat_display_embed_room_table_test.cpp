#include "core/chat/embed_room_table.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

EmbedRoomTable embedTable(const char* json)
{
    return EmbedRoomTable::fromJson(Json::parse(json));
}

QStringList embedDeskKeys(const EmbedRoomTable& table)
{
    QStringList keys;
    for (const EmbedDesk& desk : table.desks)
        keys.append(desk.key);
    return keys;
}

const char* kEmbedTwoDesks = R"({"desks": [{"key": "sales", "name": "Sales"}, {"key": "support", "name": "Support"}],
  "kinds": {"*": {"desks": ["support"], "roles": {}}, "customer": {"desks": ["sales"], "roles": {"buyer": {"sales": "participate"}}}},
  "staff_roles": {"agent": {"*": "participate"}},
  "record_desks": {"order": "sales", "*": "support"},
  "default_desk": "sales"})";

} // namespace

TEST(ChatDisplayEmbedRoomTable, LevelAtTakesTheStrongerOfDeskAndEveryDesk)
{
    EmbedLevelMap viewEverywhere;
    viewEverywhere.set(QStringLiteral("*"), QStringLiteral("view"));
    viewEverywhere.set(QStringLiteral("sales"), QStringLiteral("participate"));
    EXPECT_EQ(EmbedRoomTable::levelAt(viewEverywhere, QStringLiteral("sales")), QStringLiteral("participate"));
    EXPECT_EQ(EmbedRoomTable::levelAt(viewEverywhere, QStringLiteral("other")), QStringLiteral("view"));

    EmbedLevelMap replyEverywhere;
    replyEverywhere.set(QStringLiteral("*"), QStringLiteral("participate"));
    replyEverywhere.set(QStringLiteral("sales"), QStringLiteral("view"));
    EXPECT_EQ(EmbedRoomTable::levelAt(replyEverywhere, QStringLiteral("sales")), QStringLiteral("participate"));
    EXPECT_EQ(EmbedRoomTable::levelAt(EmbedLevelMap(), QStringLiteral("sales")), std::nullopt);
    EXPECT_EQ(EmbedRoomTable::levelLabel(std::nullopt), QStringLiteral("-"));
    EXPECT_EQ(EmbedRoomTable::roleLabel(QStringLiteral("*")), QStringLiteral("Everyone"));
}

TEST(ChatDisplayEmbedRoomTable, SettingALevelExpandsEveryDeskEntry)
{
    const EmbedRoomTable table = embedTable(kEmbedTwoDesks);
    const EmbedRoomTable changed = table.setLevel(EmbedScope{}, QStringLiteral("agent"), QStringLiteral("sales"), QStringLiteral("view"));
    const EmbedLevelMap* agent = changed.staffRoles.find(QStringLiteral("agent"));
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->keys(), (QStringList{"support", "sales"}));
    EXPECT_EQ(*agent->find(QStringLiteral("support")), QStringLiteral("participate"));
    EXPECT_EQ(*agent->find(QStringLiteral("sales")), QStringLiteral("view"));
    // The original is untouched.
    EXPECT_EQ(table.staffRoles.find(QStringLiteral("agent"))->keys(), QStringList{"*"});

    const EmbedRoomTable cleared = table.setLevel(EmbedScope{}, QStringLiteral("agent"), QStringLiteral("sales"), std::nullopt);
    EXPECT_EQ(cleared.staffRoles.find(QStringLiteral("agent"))->keys(), QStringList{"support"});

    // A customer's role covers only the desks customers reach.
    const EmbedRoomTable customer = table.setLevel(EmbedScope{QStringLiteral("customer")}, QStringLiteral("buyer"),
                                                   QStringLiteral("support"), QStringLiteral("view"));
    EXPECT_EQ(customer.kinds.find(QStringLiteral("customer"))->roles.find(QStringLiteral("buyer"))->keys(),
              (QStringList{"sales", "support"}));
    EXPECT_EQ(table.orderedKinds(), (QStringList{"customer", "*"}));
    EXPECT_EQ(table.reachable(EmbedScope{QStringLiteral("nobody")}), QStringList());
}

TEST(ChatDisplayEmbedRoomTable, DeskKeysAreSlugsWithoutClashes)
{
    EmbedRoomTable table;
    table = table.addDesk(QStringLiteral("  42 Sales "));
    table = table.addDesk(QStringLiteral("Sales"));
    table = table.addDesk(QStringLiteral("Sales!"));
    table = table.addDesk(QStringLiteral("   "));
    EXPECT_EQ(embedDeskKeys(table), (QStringList{"desk_42_sales", "sales", "sales_2"}));
    EXPECT_EQ(table.desks.first().name, QStringLiteral("42 Sales"));

    const QString longName = QString(40, QLatin1Char('a'));
    table = table.addDesk(longName).addDesk(longName);
    EXPECT_EQ(table.desks.last().key, QString(38, QLatin1Char('a')) + QStringLiteral("_2"));
}

TEST(ChatDisplayEmbedRoomTable, RemovingTheDefaultDeskClearsItsRoutes)
{
    const EmbedRoomTable table = embedTable(kEmbedTwoDesks).removeDesk(QStringLiteral("sales"));
    EXPECT_EQ(embedDeskKeys(table), QStringList{"support"});
    EXPECT_EQ(table.defaultDesk, std::nullopt);
    EXPECT_EQ(table.recordDesks.keys(), QStringList{"*"});
    EXPECT_EQ(table.kinds.find(QStringLiteral("customer"))->desks, QStringList());
    EXPECT_TRUE(table.kinds.find(QStringLiteral("customer"))->roles.find(QStringLiteral("buyer"))->isEmpty());
}

TEST(ChatDisplayEmbedRoomTable, RecordKindsAndKindDesks)
{
    EmbedRoomTable table = embedTable(kEmbedTwoDesks);
    table = table.setRecordDesk(QStringLiteral("  Purchase  Order "), QStringLiteral("sales"));
    EXPECT_EQ(table.recordDesks.keys(), (QStringList{"order", "*", "purchase_order"}));
    EXPECT_EQ(table.setRecordDesk(QStringLiteral("   "), QStringLiteral("sales")), table);

    EXPECT_EQ(table.setKindDesk(QStringLiteral("partner"), QStringLiteral("sales"), true), table);
    const EmbedRoomTable on = table.setKindDesk(QStringLiteral("*"), QStringLiteral("sales"), true);
    EXPECT_EQ(on.kinds.find(QStringLiteral("*"))->desks, (QStringList{"sales", "support"}));
    const EmbedRoomTable off = table.setKindDesk(QStringLiteral("customer"), QStringLiteral("sales"), false);
    EXPECT_EQ(off.kinds.find(QStringLiteral("customer"))->desks, QStringList());
    EXPECT_TRUE(off.kinds.find(QStringLiteral("customer"))->roles.find(QStringLiteral("buyer"))->isEmpty());
}

TEST(ChatDisplayEmbedRoomTable, JsonReadingSkipsWrongTypesAndSavedCleansUp)
{
    const EmbedRoomTable table = embedTable(R"({"desks": [3, {"key": "sales", "name": " Sales "}],
        "kinds": {"bad": "text", "ok": {"desks": ["sales", 4], "roles": {"r": {"sales": 1, "*": "view"}}}},
        "staff_roles": {"empty": {}, "lead": {"sales": "participate"}}})");
    EXPECT_EQ(embedDeskKeys(table), QStringList{"sales"});
    EXPECT_EQ(table.kinds.keys(), QStringList{"ok"});
    EXPECT_EQ(table.kinds.find(QStringLiteral("ok"))->desks, QStringList{"sales"});
    EXPECT_EQ(table.kinds.find(QStringLiteral("ok"))->roles.find(QStringLiteral("r"))->keys(), QStringList{"*"});

    const Json written = table.toJson();
    EXPECT_FALSE(written.contains("staff_kind"));
    EXPECT_FALSE(written.contains("default_desk"));
    EXPECT_EQ(EmbedRoomTable::fromJson(written), table);

    const EmbedRoomTable clean = table.saved();
    EXPECT_EQ(clean.desks.first().name, QStringLiteral("Sales"));
    EXPECT_EQ(clean.staffRoles.keys(), QStringList{"lead"});
}

} // namespace tolvik
