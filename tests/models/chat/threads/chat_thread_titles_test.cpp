#include "models/chat/threads/thread_titles.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage threadTitleMessage(const QString& id, const QString& content, MessageType type = MessageType::text)
{
    ChatMessage message;
    message.id = id;
    message.content = content;
    message.messageType = type;
    return message;
}

ChatRoom threadTitleRoom(const std::optional<QString>& name, const std::optional<QString>& sourceMessageId)
{
    ChatRoom room;
    room.id = QStringLiteral("t-1");
    room.type = ChatRoomType::group;
    room.parentRoomId = QStringLiteral("p-1");
    room.name = name;
    room.sourceMessageId = sourceMessageId;
    return room;
}

} // namespace

TEST(ThreadTitles, MessageTitles)
{
    const QString sixty = QString(58, QLatin1Char('a')) + QStringLiteral(" b");
    const QString emoji = QStringLiteral("\U0001F680");
    struct Case
    {
        const char* what;
        ChatMessage message;
        QString expected;
    };
    const Case cases[] = {
        {"60 characters stay", threadTitleMessage("m", sixty), sixty},
        {"61 characters are cut to 59 and an ellipsis", threadTitleMessage("m", QString(61, QLatin1Char('a'))),
         QString(59, QLatin1Char('a')) + QStringLiteral("…")},
        {"white space before the cut is dropped", threadTitleMessage("m", QString(58, QLatin1Char('a')) + QStringLiteral("  xyz")),
         QString(58, QLatin1Char('a')) + QStringLiteral("…")},
        {"astral characters count once",
         threadTitleMessage("m", emoji.repeated(61)), emoji.repeated(59) + QStringLiteral("…")},
        {"astral characters are never split", threadTitleMessage("m", emoji.repeated(60)), emoji.repeated(60)},
        {"leading mentions and separators go",
         threadTitleMessage("m", "@[user:u-1:Ana], @[user:u-2:Bo\\:x] — **please** check [the doc](https://d.io/x)"),
         "please check the doc"},
        {"only mentions keep them, as names", threadTitleMessage("m", "@[user:u-1:Ana] @[user:u-2:Bo]"), "@Ana @Bo"},
        {"a link without label gives its address", threadTitleMessage("m", "[](https://x.y/a_b)"), "https://x.y/a_b"},
        {"lines become one", threadTitleMessage("m", "first\n\n  second"), "first second"},
        {"voice message without transcript", threadTitleMessage("m", "", MessageType::audio), "Voice message"},
        {"photo", threadTitleMessage("m", " ", MessageType::image), "Photo"},
        {"file", threadTitleMessage("m", "", MessageType::file), "File"},
        {"video", threadTitleMessage("m", "", MessageType::video), "Video"},
        {"poll", threadTitleMessage("m", "", MessageType::poll), "Poll"},
        {"a call is always a call", threadTitleMessage("m", "Call ended after 5 min", MessageType::call), "Call"},
        {"plain text without text", threadTitleMessage("m", ""), "Thread"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(threadTitle(c.message), c.expected) << c.what;
}

TEST(ThreadTitles, ListTitleFromNameOrFirstMessage)
{
    const ChatMessage first = threadTitleMessage(QStringLiteral("s-1"), QStringLiteral("Budget for Q3"));
    EXPECT_EQ(threadListTitle(threadTitleRoom(QStringLiteral("**Plan**"), std::nullopt), first), QStringLiteral("Plan"));
    // Named "Thread" by the server: the first message still gives the title.
    EXPECT_EQ(threadListTitle(threadTitleRoom(QStringLiteral("Thread"), std::nullopt), first),
              QStringLiteral("Budget for Q3"));
    EXPECT_EQ(threadListTitle(threadTitleRoom(std::nullopt, std::nullopt), first), QStringLiteral("Budget for Q3"));
    EXPECT_EQ(threadListTitle(threadTitleRoom(std::nullopt, std::nullopt)), QStringLiteral("Thread"));

    ChatMessage deleted = first;
    deleted.isDeleted = true;
    EXPECT_EQ(threadListTitle(threadTitleRoom(std::nullopt, std::nullopt), deleted), QStringLiteral("Thread"));
    const ChatMessage system = threadTitleMessage(QStringLiteral("s-1"), QStringLiteral("Ana joined"), MessageType::system);
    EXPECT_EQ(threadListTitle(threadTitleRoom(std::nullopt, std::nullopt), system), QStringLiteral("Thread"));
}

TEST(ThreadTitles, HeldTitlesFindTheirMessage)
{
    ChatMessage seqOne = threadTitleMessage(QStringLiteral("m-1"), QStringLiteral("Kick-off notes"));
    seqOne.serverSeqId = 1;
    ChatMessage seqTwo = threadTitleMessage(QStringLiteral("m-2"), QStringLiteral("A reply"));
    seqTwo.serverSeqId = 2;
    const ChatMessage source = threadTitleMessage(QStringLiteral("src"), QStringLiteral("Where do we ship?"));

    // A standalone thread takes the message of sequence 1, and waits for it.
    const ChatRoom standalone = threadTitleRoom(std::nullopt, std::nullopt);
    EXPECT_EQ(heldThreadTitle(standalone, {{QStringLiteral("t-1"), {seqTwo, seqOne}}}), QStringLiteral("Kick-off notes"));
    EXPECT_EQ(heldThreadTitle(standalone, {{QStringLiteral("t-1"), {seqTwo}}}), QStringLiteral("Thread"));
    EXPECT_EQ(heldThreadTitle(standalone, {}), QStringLiteral("Thread"));

    // A thread opened on a message: found in the thread, else in its parent.
    const ChatRoom onMessage = threadTitleRoom(std::nullopt, QStringLiteral("src"));
    EXPECT_EQ(heldThreadTitle(onMessage, {{QStringLiteral("p-1"), {seqOne, source}}}),
              QStringLiteral("Where do we ship?"));
    EXPECT_EQ(heldThreadTitle(onMessage, {{QStringLiteral("t-1"), {seqOne}}, {QStringLiteral("p-1"), {source}}}),
              QStringLiteral("Where do we ship?"));
    EXPECT_EQ(heldThreadTitle(onMessage, {{QStringLiteral("t-1"), {seqOne}}}), QStringLiteral("Thread"));
    // The head the caller holds counts only when it is the source message.
    EXPECT_EQ(heldThreadTitle(onMessage, {}, source), QStringLiteral("Where do we ship?"));
    EXPECT_EQ(heldThreadTitle(onMessage, {}, seqOne), QStringLiteral("Thread"));
    // A name wins over everything held.
    EXPECT_EQ(heldThreadTitle(threadTitleRoom(QStringLiteral("Ship it"), QStringLiteral("src")), {}, source),
              QStringLiteral("Ship it"));
}

} // namespace tolvik
