#include "models/notifications/alert_frame.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(AlertFrameTest, RealtimeEventReadsEveryFieldByItsRule)
{
    const Json data = Json::parse(R"({
        "alert_id": "a1", "kind": "task_assigned", "room_id": "r1", "parent_room_id": "", "message_id": "m1",
        "server_seq_id": 12, "badge": 4.5, "panel_id": "p1", "group_key": "kind:task_assigned", "title": "T",
        "subtitle": 7, "body": "B", "picture_key": "u1", "picture_name": "Asha", "sender_actor_kind": "agent",
        "sound": "beep", "device_ids": ["a", 3, "b"], "created_at": "2026-01-01T00:00:00Z",
        "target_type": "task", "target_id": "t1", "workspace_id": ""})");
    const std::optional<AlertFrame> frame = AlertFrame::tryParse(data, QStringLiteral("me"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->alertId, "a1");
    EXPECT_EQ(frame->roomId, QStringLiteral("r1"));
    EXPECT_EQ(frame->parentRoomId, std::nullopt); // empty text is none
    EXPECT_EQ(frame->serverSeqId, 12);
    EXPECT_EQ(frame->badge, std::nullopt); // not an integer
    EXPECT_EQ(frame->subtitle, QString());  // not a text
    EXPECT_EQ(frame->sound, "message");
    EXPECT_EQ(frame->deviceIds, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(frame->teamId, std::nullopt);
    EXPECT_EQ(frame->recipientId, QStringLiteral("me"));
    EXPECT_EQ(frame->target, (NotificationTarget{QStringLiteral("task"), QStringLiteral("t1"), std::nullopt}));
    EXPECT_FALSE(frame->isRoomAlert()); // a room, but grouped by kind
    // An agent with a key: no person, and not the product's own picture.
    EXPECT_EQ(frame->personId(), std::nullopt);
    EXPECT_FALSE(frame->showsNobody());
}

TEST(AlertFrameTest, RealtimeEventsWithoutIdentityOrWithTextNumbers)
{
    EXPECT_FALSE(AlertFrame::tryParse(Json::parse(R"({"kind": "chat_message"})"), std::nullopt));
    EXPECT_FALSE(AlertFrame::tryParse(Json::parse(R"({"alert_id": "a", "kind": ""})"), std::nullopt));
    EXPECT_FALSE(AlertFrame::tryParse(Json::parse(R"({"alert_id": 5, "kind": "x"})"), std::nullopt));
    const auto frame = AlertFrame::tryParse(
        Json::parse(R"({"alert_id": "a", "kind": "x", "server_seq_id": "12", "device_ids": "a", "sound": "none"})"),
        std::nullopt);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->serverSeqId, std::nullopt);
    EXPECT_TRUE(frame->deviceIds.isEmpty());
    EXPECT_EQ(frame->sound, "none");
    EXPECT_EQ(frame->groupKey, QString()); // no default here
    EXPECT_TRUE(frame->showsNobody());
}

TEST(AlertFrameTest, ChatPushFallsBackToItsMessage)
{
    const auto frame = AlertFrame::fromPush(Json::parse(R"({
        "type": "message", "message_id": "m1", "room_id": "r1", "server_seq_id": "12", "badge": "x",
        "sender_name": "Asha", "room_name": "Design", "content": "hi", "sender_avatar": "https://a/p.png",
        "sender_id": "u1", "team_id": "t1", "recipient_id": "me", "sound_kind": "ring"})"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->alertId, "m1");
    EXPECT_EQ(frame->kind, "chat_message");
    EXPECT_EQ(frame->groupKey, "room:r1");
    EXPECT_EQ(frame->serverSeqId, 12);
    EXPECT_EQ(frame->badge, std::nullopt);
    EXPECT_EQ(frame->title, "Asha");
    EXPECT_EQ(frame->pictureName, "Asha");
    EXPECT_EQ(frame->subtitle, "Design");
    EXPECT_EQ(frame->body, "hi");
    EXPECT_EQ(frame->pictureUrl, "https://a/p.png");
    EXPECT_EQ(frame->pictureKey, "u1");
    EXPECT_EQ(frame->personId(), QStringLiteral("u1"));
    EXPECT_EQ(frame->teamId, QStringLiteral("t1"));
    EXPECT_EQ(frame->sound, "ring");
    EXPECT_TRUE(frame->isRoomAlert());
    EXPECT_TRUE(frame->deviceIds.isEmpty());

    const auto roomless = AlertFrame::fromPush(Json::parse(R"({"type": "chat", "message_id": "m2"})"));
    ASSERT_TRUE(roomless);
    EXPECT_EQ(roomless->groupKey, "kind:chat_message");
    EXPECT_FALSE(AlertFrame::fromPush(Json::parse(R"({"type": "call", "message_id": "m3"})")));
    EXPECT_FALSE(AlertFrame::fromPush(Json::parse(R"({"type": "message"})")));
}

TEST(AlertFrameTest, PushPictureKeyPresentButEmptyStaysEmpty)
{
    const auto empty = AlertFrame::fromPush(
        Json::parse(R"({"alert_id": "a", "kind": "k", "picture_key": "", "sender_id": "u1", "picture_name": "Brisko"})"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->pictureKey, QString());
    EXPECT_TRUE(empty->showsNobody());
    const auto fallback = AlertFrame::fromPush(Json::parse(R"({"alert_id": "a", "kind": "k", "sender_id": "u1"})"));
    EXPECT_EQ(fallback->pictureKey, "u1");
    const auto badText = AlertFrame::fromPush(Json::parse(R"({"alert_id": "a", "kind": "k", "server_seq_id": "1x"})"));
    EXPECT_EQ(badText->serverSeqId, std::nullopt);
}

TEST(NotificationKindsTest, RegistryOrderFlagsAndLevels)
{
    const auto& kinds = notificationKinds();
    ASSERT_EQ(kinds.size(), 53u);
    EXPECT_EQ(kinds.front().kind, "chat_message");
    EXPECT_EQ(kinds[13].kind, "embed_ai_limit_reached");
    EXPECT_TRUE(kinds[13].needsYou);
    EXPECT_EQ(kinds[14].kind, "reaction");
    EXPECT_EQ(kinds.back().kind, "bug_resolved");
    EXPECT_FALSE(isNeedsYou(QStringLiteral("reaction")));
    EXPECT_TRUE(isNeedsYou(QStringLiteral("voip_call")));
    EXPECT_FALSE(isNeedsYou(QStringLiteral("unknown_kind")));
    EXPECT_FALSE(isNeedsYou(QString()));
    EXPECT_FALSE(isNeedsYou(std::nullopt));
    EXPECT_EQ(notificationInterruption(QStringLiteral("meeting_reminder")), QStringLiteral("time-sensitive"));
    EXPECT_EQ(notificationInterruption(QStringLiteral("task_assigned")), QStringLiteral("active"));
    EXPECT_EQ(notificationInterruption(QStringLiteral("reaction")), QStringLiteral("passive"));
    EXPECT_EQ(notificationInterruption(QStringLiteral("unknown_kind")), std::nullopt);
}

TEST(AlertPictureColorTest, EmptyNameHashesToTheThirdColour)
{
    EXPECT_EQ(alertPictureColorIndex(QString()), 2);
    EXPECT_EQ(alertPictureColor(QString()).rgba(), 0xFF8944ABu);
    // FNV-1a of "a" is 0xE40C292C, of "ab" 0x4D2505CA; of "é" its two UTF-8 bytes.
    EXPECT_EQ(alertPictureColorIndex(QStringLiteral("a")), 5);
    EXPECT_EQ(alertPictureColorIndex(QStringLiteral("ab")), 2);
    EXPECT_EQ(alertPictureColor(QStringLiteral("a")).rgba(), 0xFFC93400u);
}

TEST(NotificationTargetTest, RoutesByType)
{
    struct Case
    {
        const char* type;
        std::optional<QString> id;
        std::optional<QString> route;
    };
    const Case cases[] = {
        {"room", std::nullopt, std::nullopt},
        {"task", std::nullopt, std::nullopt},
        {"task", QStringLiteral("t 1"), QStringLiteral("/tasks/t%201")},
        {"goal", QStringLiteral(".."), QStringLiteral("/goals/%252E%252E")},
        {"document", QStringLiteral("d 1"), QStringLiteral("/documents?id=d+1")},
        {"team", QStringLiteral("x"), QStringLiteral("/teams/x")},
        {"terminal", QStringLiteral("r1"), QStringLiteral("/runs/r1/terminal")},
        {"execution_request", QStringLiteral("r2"), QStringLiteral("/runs/r2/terminal")},
        {"task_terminal", QStringLiteral("t1:term9"), QStringLiteral("/tasks/t1?terminal=term9")},
        {"task_terminal", QStringLiteral(":x"), std::nullopt},
        {"task_terminal", QStringLiteral("x:"), std::nullopt},
        {"task_terminal", QStringLiteral("a:b:c"), QStringLiteral("/tasks/a%3Ab?terminal=c")},
        {"community_post", QStringLiteral("p1"), QStringLiteral("/home/pulse/p1")},
        {"skill_pack", std::nullopt, QStringLiteral("/settings")},
        {"settings_ai", QStringLiteral("x"), QStringLiteral("/settings")},
        {"workspace_ai_limit", std::nullopt, QStringLiteral("/settings")},
        {"server_workspaces", std::nullopt, QStringLiteral("/settings")},
        {"approval", QStringLiteral("a1"), std::nullopt},
    };
    for (const Case& c : cases) {
        const NotificationTarget target{QString::fromLatin1(c.type), c.id, std::nullopt};
        EXPECT_EQ(target.route(), c.route) << c.type << " " << c.id.value_or(QStringLiteral("-")).toStdString();
    }
    const auto split = NotificationTarget::splitTaskTerminalId(QStringLiteral("a:b:c"));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->first, "a:b");
    EXPECT_EQ(split->second, "c");
}

TEST(NotificationTargetTest, DataMapReadsOnlyNonEmptyTextsAndWritesNulls)
{
    const NotificationTarget target =
        NotificationTarget::fromData(Json::parse(R"({"target_type": "task", "target_id": 3, "workspace_id": "w"})"));
    EXPECT_EQ(target.targetId, std::nullopt);
    EXPECT_EQ(target.route(), std::nullopt);
    EXPECT_TRUE(target.followsWorkspace());
    EXPECT_EQ(toJsonString(target.toData()), R"({"target_type":"task","target_id":null,"workspace_id":"w"})");
    const NotificationTarget approval{QStringLiteral("approval"), std::nullopt, std::nullopt};
    EXPECT_FALSE(approval.followsWorkspace());
    EXPECT_EQ(NotificationTarget::fromData(Json::parse(R"({"target_id": ""})")).targetId, std::nullopt);
}

} // namespace
} // namespace tolvik
