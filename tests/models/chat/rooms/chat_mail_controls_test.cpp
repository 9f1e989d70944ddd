#include "models/chat/rooms/chat_room.h"
#include "models/chat/media/mail_attachment.h"
#include "models/chat/rooms/mail_folder.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom mailRoom(bool guests, bool inbound, bool outbound)
{
    ChatRoom room;
    room.id = QStringLiteral("r1");
    room.hasEmailGuests = guests;
    room.hasInboundEmail = inbound;
    room.hasOutboundEmail = outbound;
    return room;
}

TEST(MailFolder, FoldersFollowTheRoomsMailFlags)
{
    struct Case
    {
        ChatRoom room;
        bool all;
        bool inbox;
        bool sent;
    };
    const Case cases[] = {
        {mailRoom(true, false, false), true, false, false}, // guests only: "All" but no folder
        {mailRoom(false, true, true), true, true, true},    // both ways: both folders
        {mailRoom(false, true, false), true, true, false},
        {mailRoom(false, false, true), true, false, true},
        {mailRoom(false, false, false), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(showsInMailLens(c.room, std::nullopt), c.all);
        EXPECT_EQ(matchesMailFolder(c.room, MailFolder::inbox), c.inbox);
        EXPECT_EQ(showsInMailLens(c.room, MailFolder::inbox), c.inbox);
        EXPECT_EQ(matchesMailFolder(c.room, MailFolder::sent), c.sent);
    }
    EXPECT_EQ(mailFolderName(MailFolder::inbox), QStringLiteral("MailFolder.inbox"));
    EXPECT_EQ(mailFolderName(MailFolder::sent), QStringLiteral("MailFolder.sent"));
}

TEST(MailAttachment, SizeTextSwitchesUnitsAtTheBoundaries)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 B"},           {1023, "1023 B"},        {1024, "1.0 KB"},
        {1536, "1.5 KB"},     {1048575, "1024.0 KB"},  {1048576, "1.0 MB"},
        {5LL << 30, "5120.0 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(mailAttachmentSizeText(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(MailAttachment, IconRulesTakeTypeThenExtension)
{
    struct Case
    {
        const char* type;
        const char* name;
        MailAttachmentIcon icon;
    };
    const Case cases[] = {
        {"application/octet-stream", "REPORT.PDF", MailAttachmentIcon::document},
        {"video/mp4", "clip", MailAttachmentIcon::video},
        {"", "clip", MailAttachmentIcon::file},
        {"", "photo.JPeG", MailAttachmentIcon::image},
        {"image/png", "notes.pdf", MailAttachmentIcon::image}, // the type wins over the extension
        {"", "song.flac", MailAttachmentIcon::audio},
        {"audio/ogg", "a.mov", MailAttachmentIcon::video},     // rules are checked in order
        {"", "archive.tar.gz", MailAttachmentIcon::file},
        {"", "pdf", MailAttachmentIcon::document},             // no dot: the whole name is the extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(mailAttachmentIcon(QString::fromLatin1(c.type), QString::fromLatin1(c.name)), c.icon) << c.name;
}

TEST(MailAttachment, ReadsFieldsWithTheirFallbacks)
{
    const MailAttachment bare = MailAttachment::fromJson(Json{{"size", "12"}, {"filename", ""}, {"url", ""}});
    EXPECT_EQ(bare.name, QStringLiteral("Attachment"));
    EXPECT_TRUE(bare.type.isEmpty());
    EXPECT_FALSE(bare.size.has_value());
    EXPECT_FALSE(bare.plainUrl.has_value());
    EXPECT_FALSE(bare.summary.has_value());

    const MailAttachment full = MailAttachment::fromJson(Json{{"filename", ""},
                                                              {"name", "b.txt"},
                                                              {"mime_type", ""},
                                                              {"type", "text/plain"},
                                                              {"size", 1536.9},
                                                              {"url", "https://x.io/b"},
                                                              {"provider_attachment_id", "att 1"},
                                                              {"ai_summary", "Notes"}});
    EXPECT_EQ(full.name, QStringLiteral("b.txt"));
    EXPECT_EQ(full.type, QStringLiteral("text/plain"));
    EXPECT_EQ(full.size, 1536);
    EXPECT_EQ(full.plainUrl, QStringLiteral("https://x.io/b"));
    EXPECT_EQ(full.providerAttachmentId, QStringLiteral("att 1"));
    EXPECT_EQ(full.summary, QStringLiteral("Notes"));
    EXPECT_EQ(MailAttachment::fromJson(Json::array()).name, QStringLiteral("Attachment"));
}

TEST(MailAttachment, DownloadAddressEncodesEachIdAsOneSegment)
{
    MailAttachment attachment = MailAttachment::fromJson(Json{{"provider_attachment_id", "a/b c"}, {"url", "https://x.io"}});
    EXPECT_EQ(mailAttachmentDownloadUrl(QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("m/1"), attachment),
              QStringLiteral("http://127.0.0.1:8080/api/v1/mail/chat-messages/m%2F1/attachments/a%2Fb%20c"));

    // An id of dots must not climb out of the attachments path.
    attachment.providerAttachmentId = QStringLiteral("..");
    EXPECT_EQ(mailAttachmentDownloadUrl(QStringLiteral("http://h"), QStringLiteral("m1"), attachment),
              QStringLiteral("http://h/api/v1/mail/chat-messages/m1/attachments/%2E%2E"));

    EXPECT_FALSE(mailAttachmentDownloadUrl(QStringLiteral("http://h"), QString(), attachment).has_value());
    attachment.providerAttachmentId.reset();
    EXPECT_FALSE(mailAttachmentDownloadUrl(QStringLiteral("http://h"), QStringLiteral("m1"), attachment).has_value());
}

} // namespace
} // namespace tolvik
