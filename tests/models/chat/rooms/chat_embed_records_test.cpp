#include "models/chat/rooms/embed_room_records.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(EmbedRoomInfo, ReadsTolerantly)
{
    auto info = EmbedRoomInfo::from(Json("{\"group\":\"team\",\"members\":3}"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->group, EmbedRoomGroup::team);
    EXPECT_EQ(info->members, 3);
    EXPECT_EQ(info->desk, std::nullopt);
    EXPECT_FALSE(info->assistantSeated);
    EXPECT_FALSE(EmbedRoomInfo::from(Json("not json")));
    EXPECT_FALSE(EmbedRoomInfo::from(Json::array()));

    info = EmbedRoomInfo::from(Json{{"group", "sales"}, {"members", 2.9}, {"assistant_seated", 1},
                                    {"memory_paths", Json::array({{{"document_id", "d1"}}, {{"path", "/p"}}, 3,
                                                                  {{"document_id", "d2"},
                                                                   {"path", "/memories/companies/acme.md"}}})}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->group, EmbedRoomGroup::desk);
    EXPECT_EQ(info->members, 2);
    EXPECT_FALSE(info->assistantSeated);
    ASSERT_TRUE(info->memoryPaths);
    ASSERT_EQ(info->memoryPaths->size(), 2);
    EXPECT_EQ(info->memoryPaths->at(0), (EmbedMemoryFile{QString(), QStringLiteral("d1")}));
    EXPECT_TRUE(info->memoryPaths->at(1).isCompany());

    const Json map = info->toMap();
    EXPECT_EQ(map.size(), 9u);
    EXPECT_EQ(map["group"], "desk");
    EXPECT_EQ(map["desk"], nullptr);
    EXPECT_EQ(EmbedRoomInfo::from(map), info);
    EXPECT_EQ(qHash(*EmbedRoomInfo::from(map)), qHash(*info));
}

TEST(EmbedRoomInfo, Title)
{
    EmbedRoomInfo desk;
    desk.companyName = QStringLiteral("Acme");
    desk.deskName = QStringLiteral("Sales");
    EXPECT_EQ(desk.title(QStringLiteral("ignored")), QStringLiteral("Acme · Sales"));
    EXPECT_EQ(EmbedRoomInfo().title(QStringLiteral("Lead")), QStringLiteral("Lead"));
    EXPECT_EQ(EmbedRoomInfo().title(std::nullopt), QStringLiteral("Chat"));
    EmbedRoomInfo team;
    team.group = EmbedRoomGroup::team;
    team.companyName = QStringLiteral("Acme");
    EXPECT_EQ(team.title(QStringLiteral("Ops")), QStringLiteral("Ops"));
    EXPECT_EQ(team.title(QString()), QStringLiteral("Chat"));
}

TEST(EmbedThreadRecordAndMirror, ReadAndWrite)
{
    EXPECT_FALSE(EmbedThreadRecord::from(Json{{"kind", "order"}}));
    const auto record = EmbedThreadRecord::from(
        Json{{"kind", "order"}, {"id", "o1"}, {"label", ""}, {"status", {{"label", "Paid"}, {"tone", "purple"}}}});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->label, std::nullopt);
    EXPECT_EQ(record->status, (EmbedRecordStatus{QStringLiteral("Paid"), QStringLiteral("neutral")}));
    EXPECT_EQ(toJsonString(record->toMap()),
              QStringLiteral(R"({"kind":"order","id":"o1","label":null,"status":{"label":"Paid","tone":"neutral"}})"));
    EXPECT_FALSE(EmbedRecordStatus::from(Json{{"tone", "info"}}));

    EXPECT_FALSE(RoomMirror::from(Json{{"vendor", "teams"}, {"reference", "C1"}}));
    EXPECT_FALSE(RoomMirror::from(Json{{"vendor", "slack"}, {"reference", ""}}));
    const auto mirror = RoomMirror::from(Json("{\"vendor\":\"slack\",\"reference\":\"C1\"}"));
    ASSERT_TRUE(mirror);
    EXPECT_EQ(toJsonString(mirror->toMap()), QStringLiteral(R"({"vendor":"slack","reference":"C1","url":null})"));
}

} // namespace tolvik
