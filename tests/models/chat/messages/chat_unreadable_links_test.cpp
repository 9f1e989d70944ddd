#include "models/chat/messages/chat_message.h"
#include "models/chat/media/unreadable_links.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

UnreadableLink unreadableLink(const char* kind, const char* id, bool canShare, bool withAudience)
{
    UnreadableLink link;
    link.kind = QString::fromLatin1(kind);
    link.id = QString::fromLatin1(id);
    link.canShare = canShare;
    if (withAudience)
        link.audience = UnreadableLinkAudience{QStringLiteral("room"), QStringLiteral("Everyone here"), true};
    return link;
}

} // namespace

TEST(UnreadableLinks, ReadingTheAnswer)
{
    const Json answer = Json::parse(R"({
        "unreadable_by_room": [
            {"kind": "task", "id": "42", "title": "Fix", "missing": 2.7, "can_share": true,
             "audience": {"key": "room", "label": "Everyone here", "generic": true}},
            {"kind": "goal", "id": "g1"},
            {"kind": "document", "id": 7},
            {"kind": "document", "id": "d1", "can_share": "yes", "audience": {"key": "x"}}
        ],
        "preview": {"unreadable_by_room": [{"kind": "task", "id": "other"}]}
    })");
    const QList<UnreadableLink> links = parseUnreadableLinks(answer);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].key(), QStringLiteral("task:42"));
    EXPECT_EQ(links[0].missing, 2);
    EXPECT_TRUE(links[0].canShare);
    EXPECT_EQ(links[0].audience->label, QStringLiteral("Everyone here"));
    EXPECT_FALSE(links[1].canShare);
    EXPECT_EQ(links[1].audience, std::nullopt);
    EXPECT_EQ(links[1].missing, 0);

    const QList<UnreadableLink> nested = parseUnreadableLinks(Json::parse(R"({"preview": {"unreadable_by_room": [{"kind": "task", "id": "t"}]}})"));
    ASSERT_EQ(nested.size(), 1);
    EXPECT_TRUE(parseUnreadableLinks(Json::parse(R"({"unreadable_by_room": {}})")).isEmpty());
}

TEST(UnreadableLinks, SwitchesAndRequests)
{
    const UnreadableLink shareable = unreadableLink("document", "d1", true, true);
    const UnreadableLink locked = unreadableLink("task", "t1", false, true);
    const UnreadableLink nowhere = unreadableLink("task", "t2", true, false);
    const QString draft = QStringLiteral("see @[doc:d1:Spec] @[task:t1:A] @[task:t2:B]");

    EXPECT_FALSE(shareOnSendIsOn(locked, {}));
    EXPECT_FALSE(shareOnSendIsOn(nowhere, {}));
    EXPECT_TRUE(shareOnSendIsOn(shareable, {}));

    QMap<QString, bool> choices{{QStringLiteral("document:d1"), false}};
    EXPECT_TRUE(shareUnreadableFor({shareable, locked, nowhere}, choices, draft).isEmpty());
    choices[QStringLiteral("document:d1")] = true;
    const auto requests = shareUnreadableFor({shareable, locked, nowhere}, choices, draft);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0], (UnreadableShareRequest{{QStringLiteral("kind"), QStringLiteral("document")},
                                                   {QStringLiteral("id"), QStringLiteral("d1")},
                                                   {QStringLiteral("audience"), QStringLiteral("room")}}));
    // The token was deleted from the draft: not requested even with its switch on.
    EXPECT_TRUE(shareUnreadableFor({shareable}, choices, QStringLiteral("see nothing")).isEmpty());

    EXPECT_EQ(draftLinkKeys(QStringLiteral("@[para:p1:x] @[subtask:s1:y] @[doc:d1:z] @[document:d1:z] @[user:u1:Bo]")),
              (QStringList{QStringLiteral("document:d1"), QStringLiteral("document:p1"), QStringLiteral("task:s1")}));
}

TEST(UnreadableLinks, OutboxMetadata)
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    EXPECT_EQ(withOutboxShares(message, std::nullopt).metadata, std::nullopt);
    EXPECT_EQ(withoutOutboxShares(message).metadata, std::nullopt);
    EXPECT_TRUE(outboxShareUnreadable(message).isEmpty());

    message.metadata = Json{{"keep", 1}};
    const QList<UnreadableShareRequest> requests{{{QStringLiteral("kind"), QStringLiteral("task")},
                                                  {QStringLiteral("id"), QStringLiteral("t1")},
                                                  {QStringLiteral("audience"), QStringLiteral("room")}}};
    const ChatMessage carried = withOutboxShares(message, requests);
    EXPECT_EQ(outboxShareUnreadable(carried), requests);
    EXPECT_EQ((*carried.metadata)["keep"], 1);
    const ChatMessage dropped = withoutOutboxShares(carried);
    EXPECT_EQ(dropped.metadata, (Json{{"keep", 1}}));

    ChatMessage odd = message;
    odd.metadata = Json{{kOutboxShareUnreadableKey, Json::array({Json{{"kind", "task"}, {"id", 5}}, Json("x")})}};
    ASSERT_EQ(outboxShareUnreadable(odd).size(), 1);
    EXPECT_EQ(outboxShareUnreadable(odd)[0], (UnreadableShareRequest{{QStringLiteral("kind"), QStringLiteral("task")}}));
}

TEST(UnreadableLinks, Wording)
{
    EXPECT_EQ(missingReaders(1), QStringLiteral("One person here can't open"));
    EXPECT_EQ(missingReaders(0), QStringLiteral("No people here can't open"));
    EXPECT_EQ(missingReaders(12), QStringLiteral("12 people here can't open"));
    EXPECT_EQ(audienceInSentence({QStringLiteral("room"), QStringLiteral("Everyone here"), true}), QStringLiteral("everyone here"));
    EXPECT_EQ(audienceInSentence({QStringLiteral("t"), QStringLiteral("Ops"), false}), QStringLiteral("Ops"));
    EXPECT_EQ(unsharedMessage({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("Sent, but couldn't share \"A\" and \"B\"."));
    EXPECT_EQ(unsharedMessage({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}),
              QStringLiteral("Sent, but couldn't share \"A\", \"B\" and \"C\"."));
    EXPECT_EQ(unsharedMessage({QStringLiteral("A"), std::nullopt}), QStringLiteral("Sent, but a link in it couldn't be shared."));
    EXPECT_EQ(unsharedMessage({}), QStringLiteral("Sent, but a link in it couldn't be shared."));
}

} // namespace tolvik
