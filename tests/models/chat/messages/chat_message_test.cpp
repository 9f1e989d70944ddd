#include "models/chat/messages/chat_message.h"

#include "core/chat/chat_wire_readers.h"
#include "core/config/app_constants.h"
#include "support/fakes/fake_clock.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant messageUtc(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

Json messageBase(Json extra = Json::object())
{
    Json map = {{"id", "m1"}, {"created_at", "2025-03-01T10:00:00Z"}};
    for (const auto& [key, value] : extra.items())
        map[key] = value;
    return map;
}

// What the storage layer does before reading a stored row back: 1/0 flags become booleans.
Json messageRestoredRow(Json map)
{
    for (const char* key : {"is_edited", "deleted_for_all", "is_delivered", "is_read", "is_optimistic", "is_forwarded",
                            "is_pinned"})
        map[key] = map[key] == true;
    return map;
}

} // namespace

TEST(ChatMessageFromMap, AcceptanceFileClipWithIntegerFlags)
{
    const ChatMessage m = ChatMessage::fromMap(Json{{"id", "m1"},
                                                    {"created_at", "2025-03-01T10:00:00"},
                                                    {"message_type", "file"},
                                                    {"file_name", "clip.MOV"},
                                                    {"is_delivered", 0},
                                                    {"deleted_for_all", 1}});
    EXPECT_EQ(m.messageType, MessageType::video);
    EXPECT_EQ(formatWireTime(m.createdAt), QStringLiteral("2025-03-01T10:00:00.000Z"));
    EXPECT_TRUE(m.isDelivered);
    EXPECT_TRUE(m.isDeleted);

    EXPECT_THROW(ChatMessage::fromMap(Json{{"id", "m1"}, {"message_type", "file"}}), ChatFormatError);
    EXPECT_THROW(ChatMessage::fromMap(Json{{"id", "m1"}, {"created_at", 1700000000}}), ChatFormatError);
    EXPECT_THROW(ChatMessage::fromMap(Json{{"id", "m1"}, {"created_at", "later"}}), ChatFormatError);
    EXPECT_THROW(ChatMessage::fromMap(Json{{"id", 1}, {"created_at", "2025-03-01T10:00:00Z"}}), ChatFormatError);
}

TEST(ChatMessageFromMap, VideoRuleOnlyForFiles)
{
    struct Case
    {
        const char* type;
        const char* fileName;
        MessageType expected;
    };
    for (const Case& c : {Case{"file", "clip.MOV", MessageType::video}, Case{"file", "mkv", MessageType::video},
                          Case{"file", "report", MessageType::file}, Case{"file", "a.pdf", MessageType::file},
                          Case{"image", "clip.mp4", MessageType::image}, Case{"voice", "a.mp4", MessageType::audio},
                          Case{"Voice", "", MessageType::text}}) {
        const auto m = ChatMessage::fromMap(messageBase({{"message_type", c.type}, {"file_name", c.fileName}}));
        EXPECT_EQ(m.messageType, c.expected) << c.type << " " << c.fileName;
    }
}

TEST(ChatMessageFromMap, DeletedAndDefaults)
{
    for (const Json& deleted : {Json{{"is_deleted", 1}}, Json{{"is_deleted", true}}, Json{{"deleted_for_all", 1}},
                                Json{{"deleted_for_all", true}}})
        EXPECT_TRUE(ChatMessage::fromMap(messageBase(deleted)).isDeleted) << deleted.dump();
    EXPECT_FALSE(ChatMessage::fromMap(messageBase({{"is_deleted", false}})).isDeleted);

    const auto m = ChatMessage::fromMap(messageBase({{"audience", ""}, {"status", "sending"}, {"is_read", 1}}));
    EXPECT_EQ(m.audience, QStringLiteral("internal"));
    EXPECT_EQ(m.status, MessageStatus::sent);
    EXPECT_FALSE(m.isRead);
    EXPECT_TRUE(m.isDelivered);
    EXPECT_EQ(m.threadCount, 0);
    EXPECT_EQ(m.actions, std::nullopt);
    EXPECT_EQ(ChatMessage::fromMap(messageBase({{"status", "failed"}})).status, MessageStatus::failed);
}

TEST(ChatMessageFromMap, CallsListsAndMetadata)
{
    const auto m = ChatMessage::fromMap(messageBase({{"call_type", "video"},
                                                     {"call_status", "no_answer"},
                                                     {"call_duration", 90.9},
                                                     {"call_participants", "[\"a\",\"b\",3]"},
                                                     {"private_to", Json::array({"a"})},
                                                     {"metadata", "{\"k\":1}"},
                                                     {"ai_context", "[1]"},
                                                     {"reactions", "{\"👍\":[\"u1\",2],\"x\":\"bad\"}"},
                                                     {"mentions", "not json"},
                                                     {"updated_at", "garbage"}}));
    EXPECT_EQ(m.callType, CallType::video);
    EXPECT_EQ(m.callStatus, CallStatus::missed);
    EXPECT_EQ(m.callDuration, std::chrono::seconds(90));
    EXPECT_EQ(m.callParticipants, QStringList({"a", "b"}));
    EXPECT_EQ(m.privateTo, QStringList({"a"}));
    EXPECT_EQ(m.metadata, (Json{{"k", 1}}));
    EXPECT_EQ(m.aiContext, std::nullopt);
    EXPECT_EQ(m.reactions, (MessageReactions{{QStringLiteral("👍"), {QStringLiteral("u1")}}}));
    EXPECT_TRUE(m.mentions.isEmpty());
    EXPECT_EQ(m.updatedAt, std::nullopt);

    const auto numeric = ChatMessage::fromMap(messageBase({{"call_status", 3}, {"call_type", "fax"}}));
    EXPECT_EQ(numeric.callStatus, std::nullopt);
    EXPECT_EQ(numeric.callType, CallType::voice);
}

TEST(ChatMessageFromMap, SenderIdentityFromSnapshotsAndFlatKeys)
{
    // Snapshot wins unless pinned.
    auto m = ChatMessage::fromMap(messageBase(
        {{"sender", {{"actor_id", "a1"}, {"display_name", "Snap"}, {"avatar_url", "s.png"}}}, {"sender_name", "Flat"}}));
    EXPECT_EQ(m.senderId, QStringLiteral("a1"));
    EXPECT_EQ(m.senderName, QStringLiteral("Snap"));
    EXPECT_EQ(m.senderAvatar, QStringLiteral("s.png"));

    m = ChatMessage::fromMap(messageBase({{"sender", {{"actor_id", "a1"}, {"display_name", "Snap"}, {"kind", "agent"},
                                                      {"owner_user_id", "owner"}, {"is_default", false}}},
                                          {"sender_name", "Flat"}}));
    EXPECT_EQ(m.senderName, QStringLiteral("Flat"));
    EXPECT_EQ(m.actorKind, QStringLiteral("agent"));
    EXPECT_EQ(m.senderOwnerUserId, QStringLiteral("owner"));
    EXPECT_TRUE(m.senderPurposeBuilt);

    // An outside identity: its id, its vendor, no purpose-built flag.
    m = ChatMessage::fromMap(messageBase({{"sender", {{"kind", "external"}, {"id", "ext1"}}},
                                          {"metadata", {{"vendor_message", {{"vendor", "slack"}}}}}}));
    EXPECT_EQ(m.senderId, QStringLiteral("ext1"));
    EXPECT_EQ(m.senderExternalIdentityId, QStringLiteral("ext1"));
    EXPECT_EQ(m.senderVendor, QStringLiteral("slack"));
    EXPECT_EQ(m.actorKind, std::nullopt);
    EXPECT_FALSE(m.senderPurposeBuilt);

    m = ChatMessage::fromMap(messageBase({{"sender_external_identity_id", "ext2"}, {"user_id", "u"},
                                          {"sender", {{"vendor", "teams"}}}}));
    EXPECT_EQ(m.senderId, QStringLiteral("ext2"));
    EXPECT_EQ(m.senderVendor, std::nullopt);

    m = ChatMessage::fromMap(messageBase({{"authority", {{"user_id", "p1"}, {"name", "Pat"}}},
                                          {"sender_authority_avatar", "p.png"}}));
    EXPECT_EQ(m.senderAuthorityUserId, QStringLiteral("p1"));
    EXPECT_EQ(m.senderAuthorityName, QStringLiteral("Pat"));
    EXPECT_EQ(m.senderAuthorityAvatar, QStringLiteral("p.png"));
}

TEST(ChatMessageFromMap, ActionsKeepValidOnes)
{
    const Json approve = {{"label", "Approve"}, {"verb", "approve"}, {"approval_id", "ap1"}};
    const Json invalid = {{"label", "Go"}, {"verb", "jump"}};
    auto m = ChatMessage::fromMap(messageBase({{"actions", Json::array({approve, invalid, 3})}}));
    ASSERT_TRUE(m.actions);
    ASSERT_EQ(m.actions->size(), 1);
    EXPECT_EQ(m.actions->at(0).approvalId(), QStringLiteral("ap1"));

    m = ChatMessage::fromMap(messageBase({{"actions", Json::array({invalid})}}));
    ASSERT_TRUE(m.actions);
    EXPECT_TRUE(m.actions->isEmpty());
    for (const Json& none : {Json(""), Json("[]"), Json::array(), Json("nope"), Json{{"a", 1}}})
        EXPECT_EQ(ChatMessage::fromMap(messageBase({{"actions", none}})).actions, std::nullopt) << none.dump();

    // A button with a malformed style is dropped; the message still reads.
    Json styled = approve;
    styled["style"] = 5;
    m = ChatMessage::fromMap(messageBase({{"actions", Json::array({styled, approve})}}));
    ASSERT_TRUE(m.actions);
    EXPECT_EQ(m.actions->size(), 1);
}

TEST(ChatMessageFromMap, MediaUrlOfBarePaths)
{
    AppConstants::setStorageUrl(QStringLiteral("https://proj.example.co/"));
    const auto m = ChatMessage::fromMap(messageBase({{"file_url", "chat_uploads/r1/a.png"}}));
    EXPECT_EQ(m.fileUrl, QStringLiteral("https://proj.example.co/storage/v1/object/public/documents/chat_uploads/r1/a.png"));
    AppConstants::setStorageUrl(QString());
    EXPECT_EQ(ChatMessage::fromMap(messageBase({{"file_url", "chat_uploads/r1/a.png"}})).fileUrl,
              QStringLiteral("chat_uploads/r1/a.png"));
}

TEST(ChatMessageToMap, KeysValuesAndRoundTrip)
{
    ChatMessage m = ChatMessage::fromMap(messageBase({{"room_id", "r1"},
                                                      {"content", "hi"},
                                                      {"sender_id", "u1"},
                                                      {"created_at", "2025-03-01T10:00:00.123456Z"},
                                                      {"call_duration", 5},
                                                      {"mail_to_emails", Json::array({"a@x"})},
                                                      {"metadata", {{"k", "v"}}},
                                                      {"reactions", {{"ok", Json::array({"u2"})}}},
                                                      {"server_seq_id", 7},
                                                      {"placement_seq_id", 9},
                                                      {"suppress_push", true}}));
    const Json map = m.toMap();
    ASSERT_EQ(map.size(), 66u);
    EXPECT_EQ(map.begin().key(), "id");
    EXPECT_EQ((--map.end()).key(), "server_seq_id");
    EXPECT_EQ(map["user_id"], "u1");
    EXPECT_EQ(map["sender_actor_id"], "u1");
    EXPECT_EQ(map["created_at"], "2025-03-01T10:00:00.123456Z");
    EXPECT_EQ(map["call_duration"], 5);
    EXPECT_EQ(map["reactions"], "{\"ok\":[\"u2\"]}");
    EXPECT_EQ(map["metadata"], "{\"k\":\"v\"}");
    EXPECT_EQ(map["mail_to_emails"], "[\"a@x\"]");
    EXPECT_EQ(map["sender_purpose_built"], nullptr);
    EXPECT_EQ(map["actions"], nullptr);
    EXPECT_EQ(map["mentions"], nullptr);
    EXPECT_EQ(map["is_delivered"], true);
    EXPECT_FALSE(map.contains("placement_seq_id"));
    EXPECT_FALSE(map.contains("suppress_push"));

    const ChatMessage back = ChatMessage::fromMap(messageRestoredRow(map));
    EXPECT_EQ(back, m.copyWith({.clearPlacement = true}));
    EXPECT_EQ(back.suppressPush, std::nullopt);

    ChatMessage longCall = m;
    longCall.callDuration = std::chrono::milliseconds(90900);
    EXPECT_EQ(longCall.toMap()["call_duration"], 90);

    m.reactions.clear();
    m.actions = QList<ChatMessageAction>();
    EXPECT_EQ(m.toMap()["reactions"], nullptr);
    EXPECT_EQ(m.toMap()["actions"], nullptr);
}

TEST(ChatMessageToMap, OutsideSenderKeepsItsIdThroughTheCache)
{
    const ChatMessage m = ChatMessage::fromMap(messageBase({{"sender_external_identity_id", "ext9"}}));
    const Json map = m.toMap();
    EXPECT_EQ(map["user_id"], nullptr);
    EXPECT_EQ(map["sender_actor_id"], nullptr);
    EXPECT_EQ(map["sender_external_identity_id"], "ext9");
    EXPECT_EQ(ChatMessage::fromMap(map).senderId, QStringLiteral("ext9"));
}

TEST(ChatMessageEquality, IdentityForAttachedRecords)
{
    const Json map = messageBase({{"mentions", Json::array({{{"user_id", "u1"}, {"start", 0}, {"end", 3}}})}});
    const ChatMessage first = ChatMessage::fromMap(map);
    const ChatMessage second = ChatMessage::fromMap(map);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first.copyWith({.content = first.content}));

    const Json plain = messageBase({{"content", "x"}});
    ChatMessage a = ChatMessage::fromMap(plain);
    ChatMessage b = ChatMessage::fromMap(plain);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.isDeleted = true;
    b.localFilePath = QStringLiteral("/tmp/x");
    b.actorKind = QStringLiteral("agent");
    EXPECT_EQ(a, b);
    b.readAt = Instant::fromSeconds(1);
    EXPECT_NE(a, b);
}

TEST(ChatMessageCopyWith, ClearFlagsWin)
{
    ChatMessage m = ChatMessage::fromMap(messageBase({{"file_url", "https://x/a"}, {"file_name", "a"},
                                                      {"file_size", 3}, {"server_seq_id", 4},
                                                      {"placed_by_actor_id", "p"}, {"placement_seq_id", 5},
                                                      {"placed_at", "2025-03-01T10:00:00Z"}}));
    m.actions = QList<ChatMessageAction>();

    auto c = m.copyWith({.fileName = QStringLiteral("b"), .clearFile = true});
    EXPECT_EQ(c.fileName, std::nullopt);
    EXPECT_EQ(c.fileUrl, std::nullopt);
    EXPECT_EQ(c.fileSize, std::nullopt);

    const Instant at = messageUtc("2025-04-01T00:00:00Z");
    c = m.copyWith({.placedAt = at, .clearPlacement = true});
    EXPECT_EQ(c.placedAt, at);
    EXPECT_EQ(c.placementSeqId, std::nullopt);
    EXPECT_EQ(c.placedByActorId, std::nullopt);

    c = m.copyWith({.serverSeqId = 8, .clearServerSeqId = true});
    EXPECT_EQ(c.serverSeqId, std::nullopt);
    c = m.copyWith({.actions = QList<ChatMessageAction>(), .clearActions = true});
    EXPECT_EQ(c.actions, std::nullopt);

    c = m.copyWith({.roomId = std::nullopt, .status = MessageStatus::read, .clientKey = QStringLiteral("k")});
    EXPECT_EQ(c.fileName, QStringLiteral("a"));
    EXPECT_EQ(c.status, MessageStatus::read);
    EXPECT_EQ(c.clientKey, QStringLiteral("k"));
    EXPECT_EQ(c.placedByActorId, QStringLiteral("p"));
}

TEST(ChatMessageStatus, WithStatusAdvancedFillsTimes)
{
    test::FakeClock clock(messageUtc("2025-03-01T12:00:00Z"));
    const ChatMessage sent = ChatMessage::fromMap(messageBase());

    const ChatMessage read = sent.withStatusAdvanced(MessageStatus::read);
    EXPECT_EQ(read.status, MessageStatus::read);
    EXPECT_TRUE(read.isRead);
    EXPECT_TRUE(read.isDelivered);
    EXPECT_EQ(read.readAt, clock.now());
    EXPECT_EQ(read.deliveredRecipientAt, clock.now());

    clock.advanceMs(5000);
    const ChatMessage again = read.withStatusAdvanced(MessageStatus::read);
    EXPECT_EQ(again.readAt, read.readAt);
    EXPECT_EQ(again.deliveredRecipientAt, read.deliveredRecipientAt);
    EXPECT_EQ(read.withStatusAdvanced(MessageStatus::delivered).status, MessageStatus::read);

    const ChatMessage delivered = sent.withStatusAdvanced(MessageStatus::delivered);
    EXPECT_EQ(delivered.deliveredRecipientAt, clock.now());
    EXPECT_FALSE(delivered.isRead);
    EXPECT_EQ(sent.withStatusAdvanced(MessageStatus::failed).status, MessageStatus::failed);
    EXPECT_EQ(sent.withStatusAdvanced(MessageStatus::pending), sent);
}

TEST(ChatMessageTryFromServer, DropsLocalOnlyKeys)
{
    AppConstants::setStorageUrl(QString());
    const auto hit = ChatMessage::tryFromServer(messageBase({{"status", "failed"},
                                                             {"retry_count", 3},
                                                             {"is_optimistic", true},
                                                             {"local_file_path", "/tmp/a"},
                                                             {"file_url", "http://elsewhere.example/a.png"}}));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->status, MessageStatus::sent);
    EXPECT_EQ(hit->retryCount, 0);
    EXPECT_FALSE(hit->isOptimistic);
    EXPECT_EQ(hit->localFilePath, std::nullopt);
    EXPECT_EQ(hit->fileUrl, std::nullopt);

    EXPECT_FALSE(ChatMessage::tryFromServer(Json{{"id", "m1"}}));
    EXPECT_FALSE(ChatMessage::tryFromServer(Json{{"id", ""}, {"created_at", "2025-03-01T10:00:00Z"}}));
    EXPECT_FALSE(ChatMessage::tryFromServer(Json::array()));
    EXPECT_EQ(ChatMessage::tryFromServer(messageBase({{"file_url", "https://cdn.example/a.png"}}))->fileUrl,
              QStringLiteral("https://cdn.example/a.png"));
}

} // namespace tolvik
