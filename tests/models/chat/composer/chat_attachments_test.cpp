#include "models/chat/composer/message_attachments.h"
#include "models/chat/messages/message_metadata_records.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const char* const kAttachmentUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

Json attachmentOpen(const QString& route)
{
    return Json{{"label", "Open"}, {"verb", "open"}, {"route", route}};
}

} // namespace

TEST(ChatMessageAction, OpenRoutesMustMatchWholly)
{
    const QString uuid = QString::fromLatin1(kAttachmentUuid);
    struct Case
    {
        QString route;
        bool accepted;
    };
    const Case cases[] = {
        {QStringLiteral("/app/tools/abc?return_room=") + uuid, true},
        {QStringLiteral("/app/settings/computers?enroll=") + uuid, true},
        {QStringLiteral("/app/marketplace/computers?enroll=") + uuid, true},
        {QStringLiteral("/app/tools/abc?return_room=") + uuid.toUpper(), false},
        {QStringLiteral("/app/tools/") + QString(65, u'a') + QStringLiteral("?return_room=") + uuid, false},
        {QStringLiteral("/app/tools/abc?return_room=") + uuid + QStringLiteral("&x=1"), false},
        {QStringLiteral("/app/tools/abc?return_room=") + uuid + u'\n', false},
        {QStringLiteral("x/app/tools/abc?return_room=") + uuid, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatMessageAction::isOpenRoute(c.route), c.accepted) << c.route.toStdString();
        EXPECT_EQ(ChatMessageAction::tryFromJson(attachmentOpen(c.route)).has_value(), c.accepted);
    }
}

TEST(ChatMessageAction, VerbsApprovalIdsAndRemember)
{
    EXPECT_FALSE(ChatMessageAction::tryFromJson(Json{{"label", "Yes"}, {"verb", "approve"}}));
    EXPECT_FALSE(ChatMessageAction::tryFromJson(Json{{"label", "Yes"}, {"verb", "launch"}, {"approval_id", "a"}}));
    EXPECT_FALSE(ChatMessageAction::tryFromJson(Json{{"label", ""}, {"verb", "reject"}, {"approval_id", "a"}}));

    const auto approve = ChatMessageAction::tryFromJson(
        Json{{"label", "Yes"}, {"verb", "approve"}, {"approval_id", "a"}, {"remember", true}, {"route", "/x"}});
    ASSERT_TRUE(approve);
    EXPECT_TRUE(approve->remember());
    EXPECT_EQ(approve->route(), std::nullopt);
    const auto reject = ChatMessageAction::tryFromJson(
        Json{{"label", "No"}, {"verb", "reject"}, {"approval_id", "a"}, {"remember", true}, {"value", 3}});
    ASSERT_TRUE(reject);
    EXPECT_FALSE(reject->remember());
    EXPECT_EQ(reject->value(), std::nullopt);

    EXPECT_EQ(toJsonString(reject->toJson()), QStringLiteral(R"({"approval_id":"a","label":"No","verb":"reject"})"));
    EXPECT_EQ(toJsonString(approve->toJson()),
              QStringLiteral(R"({"approval_id":"a","label":"Yes","verb":"approve","remember":true})"));
    const auto answer = ChatMessageAction::tryFromJson(
        Json{{"label", "B"}, {"verb", "answer"}, {"approval_id", "q"}, {"value", "b"}, {"style", "primary"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(toJsonString(answer->toJson()),
              QStringLiteral(R"({"approval_id":"q","label":"B","verb":"answer","value":"b","style":"primary"})"));
    // A malformed style rejects just this action.
    EXPECT_FALSE(ChatMessageAction::tryFromJson(
        Json{{"label", "B"}, {"verb", "answer"}, {"approval_id", "q"}, {"style", Json::array()}}));
}

TEST(MessageMention, ReadsOffsetsAndSkipsBadOnes)
{
    const auto mention = MessageMention::fromJson(Json{{"id", "u1"}, {"display_name", "Ada"}, {"start", 2.7}});
    EXPECT_EQ(mention.userId(), QStringLiteral("u1"));
    EXPECT_EQ(mention.username(), QStringLiteral("Ada"));
    EXPECT_EQ(mention.start(), 2);
    EXPECT_EQ(mention.end(), 0);
    EXPECT_THROW(MessageMention::fromJson(Json{{"start", "2"}}), ChatFormatError);
    EXPECT_EQ(toJsonString(mention.toJson()), QStringLiteral(R"({"user_id":"u1","username":"Ada","start":2,"end":0})"));
    // Identity: a copy is equal, a second read is not.
    const MessageMention copy = mention;
    EXPECT_EQ(copy, mention);
    EXPECT_NE(MessageMention::fromJson(Json{{"id", "u1"}}), MessageMention::fromJson(Json{{"id", "u1"}}));
}

TEST(WorkflowOption, MapForm)
{
    const auto option = WorkflowOption::fromMap(Json{{"id", "o1"}, {"label", "One"}, {"icon", ""}, {"description", "d"}});
    EXPECT_EQ(option.value(), QString());
    EXPECT_EQ(option.icon(), std::nullopt);
    EXPECT_EQ(toJsonString(option.toMap()),
              QStringLiteral(R"({"id":"o1","label":"One","value":"","description":"d"})"));
}

TEST(MessageMetadataRecords, Coordination)
{
    const Json good = {{"v", 1}, {"kind", "handoff"}, {"task_id", "t"}, {"priority", "high"}, {"depth", 8}};
    Json metadata = {{"coordination", good}};
    auto coordination = MessageCoordination::fromMetadata(&metadata);
    ASSERT_TRUE(coordination);
    EXPECT_EQ(coordination->depth, 8);
    EXPECT_EQ(coordination->causeMessageId, std::nullopt);

    const std::pair<const char*, Json> refusals[] = {
        {"v", 2}, {"depth", 9}, {"depth", -1}, {"priority", "critical"}, {"cause_message_id", 4}, {"task_id", nullptr},
    };
    for (const auto& [key, value] : refusals) {
        Json bad = metadata;
        bad["coordination"][key] = value;
        EXPECT_FALSE(MessageCoordination::fromMetadata(&bad)) << key;
    }
    metadata["coordination"]["depth"] = 0;
    metadata["coordination"]["cause_message_id"] = "m0";
    EXPECT_EQ(MessageCoordination::fromMetadata(&metadata)->causeMessageId, QStringLiteral("m0"));
}

TEST(MessageMetadataRecords, OfferAndAuthor)
{
    const Json metadata = {{"embed_card",
                            {{"kind", "offer"},
                             {"title", "Plan"},
                             {"fields", Json::array({{{"label", "Price"}, {"value", "9"}},
                                                     {{"label", "Seats"}, {"value", 3}},
                                                     "text"})},
                             {"note", ""}}},
                           {"embed_author", {{"name", "Ann"}, {"company", "Acme"}, {"title", ""}}}};
    const auto offer = EmbedOffer::fromMetadata(&metadata);
    ASSERT_TRUE(offer);
    ASSERT_EQ(offer->fields.size(), 1);
    EXPECT_EQ(offer->fields[0].first, QStringLiteral("Price"));
    EXPECT_EQ(offer->note, std::nullopt);

    auto author = EmbedAuthor::fromMetadata(&metadata);
    ASSERT_TRUE(author);
    EXPECT_EQ(author->line(QStringLiteral("Visitor")), QStringLiteral("Ann · Acme"));
    author->shared = true;
    EXPECT_EQ(author->line(QStringLiteral("Visitor")), QStringLiteral("Ann"));
    const EmbedAuthor nameless{std::nullopt, std::nullopt, QStringLiteral("CTO"), false};
    EXPECT_EQ(nameless.line(QStringLiteral("Visitor")), QStringLiteral("Visitor · CTO"));
    EXPECT_EQ((EmbedAuthor{}).line(std::nullopt), QString());

    const Json notOffer = {{"embed_card", {{"kind", "quote"}, {"title", "Plan"}}}};
    EXPECT_FALSE(EmbedOffer::fromMetadata(&notOffer));
}

} // namespace tolvik
