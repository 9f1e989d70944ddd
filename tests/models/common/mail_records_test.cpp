#include "models/common/record_json.h"
#include "models/mail/external_publish_exception.h"
#include "models/mail/managed_mail_address.h"
#include "models/mail/room_audience.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(MailRecordsTest, RefusalsReadAsTheSentenceTheUserSees)
{
    struct Case
    {
        int status;
        const char* body;
        const char* code;
        const char* human;
    };
    const Case cases[] = {
        {422, R"({"detail":{"code":"attachment_too_large","message":""}})", "attachment_too_large",
         "That file is too large to send."},
        {422, R"({"detail":{"code":"attachment_too_large","message":"Over 25 MB."}})", "attachment_too_large", "Over 25 MB."},
        {422, R"({"detail":{"code":"attachment_unreadable"}})", "attachment_unreadable", "That file could not be read."},
        // A fixed sentence wins over the server's message.
        {422, R"({"detail":{"code":"empty_content","message":"blank"}})", "empty_content", "Write something before sending."},
        {400, R"({"detail":"nope"})", "publish_failed", "nope"},
        {502, "<html>bad gateway</html>", "publish_failed", "Request failed (status 502)"},
        {422, R"({"detail":{"code":"brand_new","message":""}})", "brand_new", "The message could not be sent."},
        {422, R"({"detail":{"code":"brand_new","message":"Try later."}})", "brand_new", "Try later."},
        // Wrong types anywhere fall back to the status.
        {409, R"({"detail":{"code":7}})", "publish_failed", "Request failed (status 409)"},
        {409, R"({"detail":["x"]})", "publish_failed", "Request failed (status 409)"},
        {500, R"([1,2])", "publish_failed", "Request failed (status 500)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const ExternalPublishException error = ExternalPublishException::fromAnswer(c.status, QByteArray(c.body));
        EXPECT_EQ(error.code(), QString::fromUtf8(c.code));
        EXPECT_EQ(error.humanMessage(), QString::fromUtf8(c.human));
    }
    const ExternalPublishException choice = ExternalPublishException::fromAnswer(
        422, R"({"detail":{"code":"address_choice_required","eligible":[{"address_id":"a1","address":"x@y.io"}]}})");
    ASSERT_EQ(choice.eligible().size(), 1);
    EXPECT_EQ(choice.eligible()[0].addressId, QStringLiteral("a1"));
    EXPECT_EQ(choice.humanMessage(), QStringLiteral("Choose which address to send from."));
    EXPECT_EQ(choice.toString(), QStringLiteral("ExternalPublishException(address_choice_required)"));
}

TEST(MailRecordsTest, AudienceReadsDefaultsAndRefusesWrongTypes)
{
    const RoomAudience audience = RoomAudience::fromJson(Json::parse(R"({
        "room_id": "r1", "has_external_participants": "yes", "can_administer": true,
        "members": [{"user_id": "u1", "membership_class": "internal"}, {"user_id": "u2", "membership_class": "external", "also_email": true}],
        "addresses": [{"address": "team@x.io", "room_count": 3.0, "managers": [{"actor_id": "bot", "actor_kind": "agent"}]}]})"));
    EXPECT_FALSE(audience.hasExternalParticipants); // a flag is only the JSON true
    EXPECT_TRUE(audience.canAdminister);
    ASSERT_EQ(audience.members.size(), 2);
    EXPECT_EQ(audience.members[0].displayName, QStringLiteral("Unknown"));
    EXPECT_FALSE(audience.members[0].isExternal);
    EXPECT_TRUE(audience.members[1].isExternal);
    EXPECT_TRUE(audience.members[1].alsoEmail);
    ASSERT_EQ(audience.addresses.size(), 1);
    EXPECT_EQ(audience.addresses[0].roomCount, 3);
    EXPECT_TRUE(audience.addresses[0].managers[0].isAgent());
    EXPECT_TRUE(audience.identities.isEmpty());

    EXPECT_THROW(RoomAudience::fromJson(Json::parse(R"({"room_id": 5})")), RecordFormatError);
    EXPECT_THROW(RoomAudience::fromJson(Json::parse(R"({"members": ["u1"]})")), RecordFormatError);
    EXPECT_THROW(SendAddressResolution::fromJson(Json::parse(R"({"eligible": [{"address": "a@x.io"}]})")), RecordFormatError);
    EXPECT_THROW(SendAddressResolution::fromJson(Json::parse(R"({"requires_email": "true"})")), RecordFormatError);
    EXPECT_THROW(ExternalPublishResult::fromJson(Json::parse(R"({"message_ids": ["m1"]})")), RecordFormatError);
}

TEST(MailRecordsTest, SendAddressesAndPublishResults)
{
    const SendAddressResolution resolved = SendAddressResolution::fromJson(Json::parse(
        R"({"outcome": "resolved", "chosen": {"address_id": "a1", "address": "me@x.io", "display_name": "Me"}, "requires_email": true})"));
    EXPECT_EQ(resolved.outcome, FromAddressOutcome::resolved);
    ASSERT_TRUE(resolved.chosen);
    EXPECT_EQ(resolved.chosen->label(), QStringLiteral("Me <me@x.io>"));
    EXPECT_TRUE(resolved.requiresEmail);
    EXPECT_EQ(SendAddressResolution::fromJson(Json::object()).outcome, FromAddressOutcome::noneEligible);
    EXPECT_EQ(toString(SendAddressResolution::fromJson(Json{{"outcome", "address_choice_required"}}).outcome),
              QStringLiteral("FromAddressOutcome.choiceRequired"));
    EXPECT_EQ(EligibleAddress::fromJson(Json{{"address_id", "a"}, {"address", "b@x.io"}, {"display_name", ""}}).label(),
              QStringLiteral("b@x.io"));

    const ExternalPublishResult result =
        ExternalPublishResult::fromJson(Json::parse(R"({"message_id": "m1", "message_ids": ["m1", 2, "m2"], "server_seq_id": 9})"));
    EXPECT_EQ(result.messageIds, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(result.serverSeqId, 9);
    EXPECT_TRUE(result.recipients.isEmpty());

    ExternalAttachment bare{QStringLiteral("u"), QStringLiteral("f.png"), std::nullopt, QStringLiteral("image"), QString()};
    EXPECT_EQ(bare.toJson().dump(), R"({"file_url":"u","file_name":"f.png","message_type":"image"})");
    ExternalAttachment full{QStringLiteral("u"), QStringLiteral("f.png"), 12, QStringLiteral("image"), QStringLiteral("hi")};
    EXPECT_EQ(full.toJson().dump(), R"({"file_url":"u","file_name":"f.png","file_size":12,"message_type":"image","caption":"hi"})");
}

TEST(MailRecordsTest, ManagersWhoMayBeRemovedAndTheConsequence)
{
    const ManagedMailAddress mine = ManagedMailAddress::fromJson(
        Json{{"address_id", "a1"}, {"address", "a@x.io"}, {"can_send", true}, {"origin", "managed"}});
    EXPECT_EQ(mine.ownerActorKind, QStringLiteral("human"));
    EXPECT_TRUE(mine.isManaged);
    ManagedMailAddress agentOwned = mine;
    agentOwned.ownerActorKind = QStringLiteral("agent");
    ManagedMailAddress readOnly = mine;
    readOnly.canSend = false;

    const AddressManagement management = AddressManagement::fromJson(Json::parse(R"({
        "managers": [{"actor_id": "p1", "is_active_human": true}, {"actor_id": "p2", "is_active_human": false}],
        "existing_conversations": 1})"));
    const AddressManager& person = management.managers[0];
    const AddressManager& other = management.managers[1];
    EXPECT_FALSE(mayRemoveManager(mine, management.managers, person)); // the last active person
    EXPECT_TRUE(mayRemoveManager(mine, management.managers, other));
    EXPECT_FALSE(mayRemoveManager(agentOwned, management.managers, other));
    EXPECT_FALSE(mayRemoveManager(readOnly, management.managers, other));
    EXPECT_FALSE(mayChangeManagers(agentOwned));

    EXPECT_EQ(management.consequence(QStringLiteral("a@x.io")),
              QStringLiteral("This person will gain access to 1 existing conversation involving a@x.io and all future "
                             "conversations."));
    for (const int count : {0, 2}) {
        AddressManagement plural;
        plural.existingConversations = count;
        EXPECT_TRUE(plural.consequence(QStringLiteral("a@x.io")).contains(QStringLiteral(" existing conversations ")));
    }
    const AddressManagement empty = AddressManagement::fromJson(Json());
    EXPECT_TRUE(empty.managers.isEmpty());
    EXPECT_EQ(empty.existingConversations, 0);

    const HostedMailConfig config = HostedMailConfig::fromJson(Json::parse(R"({"available": true, "domains": ["x.io", 3]})"));
    EXPECT_EQ(config.domains, QStringList{QStringLiteral("x.io")});
    EXPECT_TRUE(config.usable());
    EXPECT_FALSE(HostedMailConfig::fromJson(Json::parse(R"({"available": true, "domains": []})")).usable());
}

} // namespace
} // namespace tolvik
