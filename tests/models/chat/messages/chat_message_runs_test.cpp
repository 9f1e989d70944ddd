#include "models/chat/messages/message_runs.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include "support/record_ids.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage runsTestMessage(const char* id, const char* sender = "ann", MessageType type = MessageType::text)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.roomId = QStringLiteral("room");
    message.senderId = QString::fromLatin1(sender);
    message.senderName = QStringLiteral("Ann");
    message.messageType = type;
    return message;
}

ChatMessage runsTestPhoto(const char* id, const char* album, MessageType type = MessageType::image)
{
    ChatMessage message = runsTestMessage(id, "ann", type);
    message.aiContext = Json{{"media_group_id", album}};
    return message;
}

ThreadRowDrawn runsTestNoRows(const ChatMessage&)
{
    return ThreadRowDrawn::none;
}

} // namespace

TEST(MessageRuns, WhoHeadsARun)
{
    const ChatMessage first = runsTestMessage("a");
    ChatMessage privateNote = runsTestMessage("b");
    privateNote.audience = QStringLiteral("private");
    const ChatMessage other = runsTestMessage("c", "bo");
    const ChatMessage call = runsTestMessage("d", "ann", MessageType::call);
    const ChatMessage system = runsTestMessage("e", "ann", MessageType::system);
    ChatMessage note = runsTestMessage("f");
    note.metadata = Json{{"ephemeral", Json::object()}};
    ChatMessage inboundBo = runsTestMessage("g", "bridge");
    inboundBo.whatsappDirection = QStringLiteral("inbound");
    inboundBo.senderName = QStringLiteral("Bo");
    ChatMessage inboundCy = inboundBo;
    inboundCy.senderName = QStringLiteral("Cy");
    ChatMessage outbound = inboundBo;
    outbound.whatsappDirection = QStringLiteral("outbound");
    ChatMessage outboundAgain = outbound;
    outboundAgain.senderName = QStringLiteral("Someone else");

    const struct
    {
        const char* name;
        ChatMessage message;
        std::optional<ChatMessage> previous;
        bool separator;
        bool heads;
    } cases[] = {
        {"first message", first, std::nullopt, false, true},
        {"same sender again", first, first, false, false},
        {"same sender after a date separator", first, first, true, true},
        {"same sender, another audience", privateNote, first, false, true},
        {"another sender", other, first, false, true},
        {"call message", call, first, false, true},
        {"text after a call", first, call, false, true},
        {"system message", system, std::nullopt, false, false},
        {"text after a system message", first, system, false, true},
        {"event note", note, first, false, true},
        {"text after an event note", first, note, false, true},
        {"inbound bridge, another outside person", inboundCy, inboundBo, false, true},
        {"inbound bridge, same outside person", inboundBo, inboundBo, false, false},
        {"outbound bridge messages share a run", outboundAgain, outbound, false, false},
    };
    for (const auto& row : cases) {
        const ChatMessage* previous = row.previous ? &*row.previous : nullptr;
        EXPECT_EQ(headsRun(row.message, row.separator, previous, runsTestNoRows), row.heads) << row.name;
    }

    // Rows drawn in place stand alone; a row under the previous bubble ends its run.
    const auto drawnInstead = [](const ChatMessage& m) {
        return m.id == u"row" ? ThreadRowDrawn::instead : ThreadRowDrawn::none;
    };
    const auto drawnUnder = [](const ChatMessage& m) {
        return m.id == u"row" ? ThreadRowDrawn::under : ThreadRowDrawn::none;
    };
    const ChatMessage withRow = runsTestMessage("row");
    EXPECT_TRUE(headsRun(withRow, false, &first, drawnInstead));
    EXPECT_TRUE(headsRun(first, false, &withRow, drawnInstead));
    EXPECT_FALSE(headsRun(withRow, false, &first, drawnUnder));
    EXPECT_TRUE(headsRun(first, false, &withRow, drawnUnder));
}

TEST(MessageAlbums, PhotosOfOneAlbumDrawAtTheFirst)
{
    ChatMessage deletedMiddle = runsTestPhoto("p2", "g1");
    deletedMiddle.isDeleted = true;
    const QList<ChatMessage> skipDeleted{runsTestPhoto("p1", "g1"), deletedMiddle, runsTestPhoto("p3", "g1")};
    const AlbumAt first = albumAt(skipDeleted, 0);
    EXPECT_FALSE(first.drawnAbove);
    ASSERT_TRUE(first.members);
    EXPECT_EQ(test::idsOf(*first.members), (QStringList{QStringLiteral("p1"), QStringLiteral("p3")}));
    EXPECT_EQ(albumAt(skipDeleted, 1), AlbumAt{});
    EXPECT_EQ(albumAt(skipDeleted, 2), (AlbumAt{true, std::nullopt}));

    // A single photo draws alone; a text inside the run splits it.
    EXPECT_EQ(albumAt({runsTestPhoto("p1", "g1"), runsTestPhoto("p2", "g2")}, 0), AlbumAt{});
    ChatMessage caption = runsTestMessage("t");
    caption.aiContext = Json{{"media_group_id", "g1"}};
    const QList<ChatMessage> split{runsTestPhoto("p1", "g1"), runsTestPhoto("p2", "g1", MessageType::video), caption,
                                   runsTestPhoto("p3", "g1"), runsTestPhoto("p4", "g1")};
    EXPECT_EQ(test::idsOf(*albumAt(split, 0).members), (QStringList{QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_EQ(albumAt(split, 1), (AlbumAt{true, std::nullopt}));
    EXPECT_EQ(albumAt(split, 2), AlbumAt{});
    EXPECT_EQ(test::idsOf(*albumAt(split, 3).members), (QStringList{QStringLiteral("p3"), QStringLiteral("p4")}));
    EXPECT_EQ(albumAt(split, 4), (AlbumAt{true, std::nullopt}));
    // Out of range: nothing.
    EXPECT_EQ(albumAt(split, 9), AlbumAt{});
}

} // namespace tolvik
