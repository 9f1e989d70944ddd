#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_handoff_rules.h"

#include "models/chat/messages/chat_enums.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage handoffMessage(MessageType type, const QString& content = QString(),
                           std::optional<QString> fileUrl = std::nullopt)
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.roomId = QStringLiteral("room");
    m.messageType = type;
    m.content = content;
    m.fileUrl = std::move(fileUrl);
    return m;
}

const QString kWebFile = QStringLiteral("https://cdn.example.com/a.jpg");

TEST(MessageHandoffRules, ShareableFollowsAudienceRoomMediaAndText)
{
    ChatMessage privateImage = handoffMessage(MessageType::image, QString(), kWebFile);
    privateImage.audience = QStringLiteral("private");
    ChatMessage deletedText = handoffMessage(MessageType::text, QStringLiteral("gone"));
    deletedText.isDeleted = true;
    ChatMessage deletedImage = handoffMessage(MessageType::image, QString(), kWebFile);
    deletedImage.isDeleted = true;

    const struct
    {
        const char* name;
        ChatMessage message;
        bool embed;
        bool shareable;
    } cases[] = {
        {"private image", privateImage, false, false},
        {"image in an embed room", handoffMessage(MessageType::image, QString(), kWebFile), true, false},
        {"web image without words", handoffMessage(MessageType::image, QString(), kWebFile), false, true},
        {"savable media wins over deletion", deletedImage, false, true},
        {"local image with caption", handoffMessage(MessageType::image, QStringLiteral("look"), QStringLiteral("/tmp/a.jpg")), false, true},
        {"local image without caption", handoffMessage(MessageType::image, QString(), QStringLiteral("/tmp/a.jpg")), false, false},
        {"text", handoffMessage(MessageType::text, QStringLiteral("hi")), false, true},
        {"blank text", handoffMessage(MessageType::text, QStringLiteral(" \n\t")), false, false},
        {"deleted text", deletedText, false, false},
        {"assistant reply", handoffMessage(MessageType::aiResponse, QStringLiteral("answer")), false, true},
        {"poll with text", handoffMessage(MessageType::poll, QStringLiteral("Lunch?")), false, false},
        {"workflow options with text", handoffMessage(MessageType::workflowOptions, QStringLiteral("Pick")), false, false},
        {"system", handoffMessage(MessageType::system, QStringLiteral("joined")), false, false},
        {"call", handoffMessage(MessageType::call, QStringLiteral("call")), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isShareable(c.message, c.embed), c.shareable);
    }
    EXPECT_FALSE(isSavableMedia(handoffMessage(MessageType::image, QString(), QStringLiteral("/tmp/a.jpg"))));
    EXPECT_TRUE(isSavableMedia(handoffMessage(MessageType::audio, QString(), QStringLiteral("http://h/a.ogg"))));
    EXPECT_FALSE(isSavableMedia(handoffMessage(MessageType::text, QString(), kWebFile)));
    EXPECT_FALSE(isMediaMessage(handoffMessage(MessageType::audio)));
}

TEST(MessageHandoffRules, ShareNamesKeepTheFileNameElseMakeOneByType)
{
    ChatMessage named = handoffMessage(MessageType::image, QString(), kWebFile);
    named.fileName = QStringLiteral("holiday.png");
    EXPECT_EQ(messageShareName(named, 42), QStringLiteral("holiday.png"));
    const struct
    {
        MessageType type;
        const char* expected;
    } cases[] = {
        {MessageType::image, "media_1700000000123.jpg"},
        {MessageType::video, "media_1700000000123.mp4"},
        {MessageType::audio, "media_1700000000123.m4a"},
        {MessageType::file, "media_1700000000123.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageShareName(handoffMessage(c.type, QString(), kWebFile), 1700000000123), QLatin1String(c.expected));
}

TEST(MessageHandoffRules, AlbumSharesOnlyItemsWithAFileInOrder)
{
    ChatMessage first = handoffMessage(MessageType::image, QString(), QStringLiteral("https://h/1.jpg"));
    first.fileName = QStringLiteral("one.jpg");
    const ChatMessage pending = handoffMessage(MessageType::image, QString(), QString());
    const ChatMessage third = handoffMessage(MessageType::video, QString(), QStringLiteral("https://h/3.mp4"));
    EXPECT_EQ(albumShareEntries({first, pending, third}, 5),
              (QList<AlbumShareEntry>{{QStringLiteral("one.jpg"), QStringLiteral("https://h/1.jpg")},
                                      {QStringLiteral("media_5.mp4"), QStringLiteral("https://h/3.mp4")}}));
    // An album still uploading offers nothing to share.
    EXPECT_TRUE(albumShareEntries({pending, handoffMessage(MessageType::image)}, 5).isEmpty());
}

TEST(MessageHandoffRules, SendExternallyOnlyOnceForInternalMessagesOfThisRoom)
{
    const ChatMessage plain = handoffMessage(MessageType::text, QStringLiteral("hi"));
    ExternalSendInputs ok;
    ok.openRoomId = QStringLiteral("room");
    ok.viewerIsInternalHere = true;
    ASSERT_TRUE(canSendExternally(plain, ok));

    ChatMessage external = plain;
    external.audience = QStringLiteral("external");
    ChatMessage privateOne = plain;
    privateOne.audience = QStringLiteral("private");
    ChatMessage otherWord = plain;
    otherWord.audience = QStringLiteral("team");
    ExternalSendInputs embed = ok;
    embed.embedRoom = true;
    ExternalSendInputs externalViewer = ok;
    externalViewer.viewerIsInternalHere = false;
    ExternalSendInputs placed = ok;
    placed.openRoomId = QStringLiteral("parent");
    ExternalSendInputs twin = ok;
    twin.hasExternalTwin = true;

    const struct
    {
        const char* name;
        ChatMessage message;
        ExternalSendInputs inputs;
        bool offered;
    } cases[] = {
        {"any other audience word counts as internal", otherWord, ok, true},
        {"external message", external, ok, false},
        {"private message", privateOne, ok, false},
        {"embed room", plain, embed, false},
        {"external viewer or no external people", plain, externalViewer, false},
        {"placed from another room", plain, placed, false},
        {"already sent on", plain, twin, false},
        {"system", handoffMessage(MessageType::system, QStringLiteral("x")), ok, false},
        {"call", handoffMessage(MessageType::call), ok, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canSendExternally(c.message, c.inputs), c.offered);
    }

    ChatMessage sentOn = handoffMessage(MessageType::text, QStringLiteral("hi"));
    sentOn.id = QStringLiteral("m2");
    sentOn.sourceInternalMessageId = QStringLiteral("m1");
    EXPECT_TRUE(hasExternalTwin({plain, sentOn}, QStringLiteral("m1")));
    EXPECT_FALSE(hasExternalTwin({plain, sentOn}, QStringLiteral("m2")));
    EXPECT_FALSE(hasExternalTwin({plain}, QString()));
}

TEST(MessageHandoffRules, ForwardKinds)
{
    const ChatMessage text = handoffMessage(MessageType::text, QStringLiteral("hi"));
    const ChatMessage system = handoffMessage(MessageType::system, QStringLiteral("joined"));
    EXPECT_EQ(forwardKindOf(text, false, false, true, true), ForwardKind::message);
    EXPECT_EQ(forwardKindOf(text, true, false, true, true), ForwardKind::none);
    EXPECT_EQ(forwardKindOf(text, false, false, false, true), ForwardKind::none);
    EXPECT_EQ(forwardKindOf(system, false, false, true, true), ForwardKind::none);
    EXPECT_EQ(forwardKindOf(text, false, true, true, true), ForwardKind::album);
    // An album head forwards the whole album or nothing.
    EXPECT_EQ(forwardKindOf(text, false, true, true, false), ForwardKind::none);
}

TEST(MessageHandoffRules, AskWendoTextJoinsWordsAndTheMediaAddress)
{
    EXPECT_EQ(askWendoText(handoffMessage(MessageType::image, QString(), kWebFile), false, false), kWebFile);
    EXPECT_EQ(askWendoText(handoffMessage(MessageType::image, QStringLiteral("  what is this? "), kWebFile), false, false),
              QStringLiteral("what is this?\n") + kWebFile);
    EXPECT_EQ(askWendoText(handoffMessage(MessageType::text, QStringLiteral(" hi ")), false, false), QStringLiteral("hi"));
    EXPECT_EQ(askWendoText(handoffMessage(MessageType::text, QStringLiteral("hi")), false, true), std::nullopt);
    EXPECT_EQ(askWendoText(handoffMessage(MessageType::text, QStringLiteral("hi")), true, false), std::nullopt);
    EXPECT_EQ(askWendoText(handoffMessage(MessageType::system, QStringLiteral("joined")), false, false), std::nullopt);
    EXPECT_EQ(askWendoText(handoffMessage(MessageType::text, QStringLiteral("   ")), false, false), std::nullopt);
    // A voice note without words is not media the assistant is offered.
    EXPECT_EQ(askWendoText(handoffMessage(MessageType::audio, QString(), QStringLiteral("https://h/a.ogg")), false, false),
              std::nullopt);
}

} // namespace
} // namespace tolvik
