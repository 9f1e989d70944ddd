#include "models/chat/messages/message_content_kind.h"

#include "models/chat/messages/chat_message.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage contentKindMessage(MessageType type, const QString& content = {})
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.messageType = type;
    message.content = content;
    return message;
}

ChatMessage contentKindFile(const char* name, std::optional<QString> url, const QString& content = {})
{
    ChatMessage message = contentKindMessage(MessageType::file, content);
    message.fileName = QString::fromUtf8(name);
    message.fileUrl = std::move(url);
    return message;
}

TEST(MessageContentKind, FilesByEnding)
{
    using K = MessageContentKind;
    const QString remote = QStringLiteral("https://cdn.example.com/f");
    struct Case
    {
        ChatMessage message;
        K kind;
    };
    const Case cases[] = {
        {contentKindFile("clip.MOV", remote), K::video},
        {contentKindFile("notes.OGG", remote), K::video},
        {contentKindFile("memo.m4a", remote), K::audioPlayer},
        {contentKindFile("memo.m4a", QString()), K::file},
        {contentKindFile("memo.m4a", std::nullopt, QStringLiteral("listen")), K::fileWithCaption},
        {contentKindFile("a.pdf", remote, QStringLiteral("a.pdf ")), K::file},
        {contentKindFile("a.pdf", remote, QStringLiteral("📄 Document")), K::file},
        {contentKindFile("a.pdf", remote, QStringLiteral("the plan")), K::fileWithCaption},
        {contentKindFile("README", remote), K::file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.fileName->toStdString());
        EXPECT_EQ(chooseMessageContent(c.message).kind, c.kind);
    }
    EXPECT_TRUE(rendersAsAudio(contentKindFile("memo.M4A", QString())));
    EXPECT_FALSE(rendersAsAudio(contentKindFile("notes.ogg", remote)));
}

TEST(MessageContentKind, TextRows)
{
    using K = MessageContentKind;
    EXPECT_EQ(chooseMessageContent(contentKindMessage(MessageType::text, QStringLiteral("hello"))).kind, K::text);
    EXPECT_EQ(chooseMessageContent(contentKindMessage(MessageType::text, QStringLiteral(" 🔗 https://a.io/x "))).kind,
              K::linkPreview);
    EXPECT_EQ(chooseMessageContent(contentKindMessage(MessageType::text, QStringLiteral("[a](https://a.io)"))).kind,
              K::text);
    const MessageContentChoice caption =
        chooseMessageContent(contentKindMessage(MessageType::text, QStringLiteral("see https://a.io/x.")));
    EXPECT_EQ(caption.kind, K::linkPreviewWithCaption);
    EXPECT_EQ(caption.value, QStringLiteral("https://a.io/x"));
    EXPECT_EQ(chooseMessageContent(contentKindMessage(MessageType::call, QStringLiteral("call"))).kind,
              K::textWithoutTime);
    ChatMessage voice = contentKindMessage(MessageType::audio);
    EXPECT_EQ(chooseMessageContent(voice).kind, K::textWithoutTime);
    voice.fileUrl = QStringLiteral("file:///tmp/v.m4a");
    EXPECT_EQ(chooseMessageContent(voice).kind, K::audioMessage);
    EXPECT_TRUE(isUploadingMedia(voice));
}

TEST(MessageContentKind, AgentReplies)
{
    using K = MessageContentKind;
    ChatMessage reply = contentKindMessage(MessageType::aiResponse, QStringLiteral("done"));
    reply.aiContext = Json{{"agent_type", "pr_review"}};
    EXPECT_EQ(chooseMessageContent(reply).kind, K::agentMarkdown);
    reply.aiContext = Json{{"agent_type", "pr_review"}, {"agent_task_id", 42}};
    EXPECT_EQ(chooseMessageContent(reply).kind, K::agentMarkdown);
    reply.aiContext = Json{{"agent_type", "pr_review"}, {"agent_task_id", "at-1"}};
    EXPECT_EQ(chooseMessageContent(reply).kind, K::prReview);
    EXPECT_EQ(chooseMessageContent(reply).value, QStringLiteral("at-1"));

    reply.aiContext = Json{{"inline_mention", false}};
    reply.generationStatus = AgentGenerationStatus::streaming;
    EXPECT_EQ(chooseMessageContent(reply).kind, K::agentMarkdown);
    reply.aiContext = Json{{"inline_mention", true}};
    EXPECT_EQ(chooseMessageContent(reply).kind, K::agentGenerating);
    reply.generationStatus = AgentGenerationStatus::complete;
    reply.aiContext = Json{{"inline_mention", true}, {"tool_calls", "x"}};
    EXPECT_EQ(chooseMessageContent(reply).kind, K::agentMarkdown);
    reply.aiContext = Json{{"inline_mention", true}, {"tool_calls", Json::array({Json::object()})}};
    EXPECT_EQ(chooseMessageContent(reply).kind, K::agentToolCalls);
    EXPECT_EQ(chooseMessageContent(contentKindMessage(MessageType::system)).kind, K::systemMarkdown);
}

} // namespace
} // namespace tolvik
