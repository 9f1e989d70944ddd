#include "models/chat/messages/chat_message.h"
#include "models/chat/media/room_media_rows.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QStringList roomRowsUrls(const std::vector<Json>& rows)
{
    QStringList urls;
    for (const Json& row : rows)
        urls << QString::fromStdString(row.value("url", std::string()));
    return urls;
}

QStringList roomRowsIds(const std::vector<Json>& rows)
{
    QStringList ids;
    for (const Json& row : rows)
        ids << QString::fromStdString(row.value("id", std::string()));
    return ids;
}

TEST(RoomMediaRows, FilesSplitIntoMediaAndDocsByTypeThenByExtension)
{
    struct Case
    {
        const char* what;
        Json row;
        bool media;
    };
    const std::vector<Case> cases{
        {"image type wins over a document name", Json{{"message_type", "image"}, {"file_name", "scan.pdf"}}, true},
        {"video type", Json{{"message_type", "video"}}, true},
        {"a file named with an upper-case picture extension", Json{{"message_type", "file"}, {"file_name", "photo.JPG"}},
         true},
        {"a document", Json{{"message_type", "file"}, {"file_name", "report.pdf"}}, false},
        {"an empty name: the URL's extension, query ignored",
         Json{{"message_type", "file"}, {"file_name", ""}, {"file_url", "https://cdn.test/clip.mov?sig=abc"}}, true},
        {"an empty name and a document URL",
         Json{{"message_type", "file"}, {"file_name", ""}, {"file_url", "https://cdn.test/a.docx?x=1"}}, false},
        {"a name ending in a dot", Json{{"message_type", "file"}, {"file_name", "notes."}}, false},
        {"a name of the wrong type counts as absent",
         Json{{"message_type", "file"}, {"file_name", 3}, {"file_url", "https://cdn.test/p.webp"}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRoomMediaItem(c.row), c.media) << c.what;

    const RoomMediaLists lists = applyRoomMediaRows(RoomMediaRowLists{
        {Json{{"id", "a"}, {"message_type", "file"}, {"file_name", "photo.JPG"}},
         Json{{"id", "b"}, {"message_type", "file"}, {"file_name", "report.pdf"}},
         Json{{"id", "c"}, {"message_type", "video"}}},
        {}});
    EXPECT_EQ(roomRowsIds(lists.media), (QStringList{"a", "c"}));
    EXPECT_EQ(roomRowsIds(lists.docs), QStringList{"b"});
    EXPECT_EQ(roomDocKind(QStringLiteral("report.pdf")), RoomDocKind::pdf);
    EXPECT_EQ(roomDocKind(QStringLiteral("Budget.XLSX")), RoomDocKind::sheet);
    EXPECT_EQ(roomDocKind(QStringLiteral("archive.7z")), RoomDocKind::archive);
    EXPECT_EQ(roomDocKind(QStringLiteral("README")), RoomDocKind::other);
}

TEST(RoomMediaRows, EveryWebAddressOfATextIsALinkRowUpToTheNextWhiteSpace)
{
    const RoomMediaLists lists = applyRoomMediaRows(RoomMediaRowLists{
        {},
        {Json{{"id", "t1"}, {"content", "see https://a.test/x, and HTTP://B.test/y!\tthen more"}},
         Json{{"id", "t2"}, {"content", "no address here, just ftp://c.test"}},
         Json{{"id", "t3"}, {"content", 42}},
         Json{{"id", "t4"}, {"content", "(http://d.test/z)"}}}});
    EXPECT_EQ(roomRowsUrls(lists.links), (QStringList{"https://a.test/x,", "HTTP://B.test/y!", "http://d.test/z)"}));
    EXPECT_EQ(roomRowsIds(lists.links), (QStringList{"t1", "t1", "t4"}));
    EXPECT_EQ(lists.links[0]["content"], "see https://a.test/x, and HTTP://B.test/y!\tthen more")
        << "a link row is a copy of its text row";
}

TEST(RoomMediaRows, SizesAndGroupNames)
{
    const std::vector<std::pair<qint64, const char*>> sizes{
        {0, "0 B"},          {1023, "1023 B"},          {1024, "1.0 KB"},          {1536, "1.5 KB"},
        {1048576, "1.0 MB"}, {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(roomFileSizeText(bytes), QString::fromLatin1(text)) << bytes;

    const std::vector<std::pair<Json, const char*>> names{
        {Json{{"name", "Design"}, {"title", "T"}}, "Design"},
        {Json{{"name", ""}, {"title", "Launch"}}, "Launch"},
        {Json{{"name", 7}}, "Untitled Group"},
        {Json{{"name", "Untitled Chat"}}, "Untitled Group"},
        {Json{{"title", "Untitled Chat"}}, "Untitled Group"},
    };
    for (const auto& [row, name] : names)
        EXPECT_EQ(commonGroupName(row), QString::fromUtf8(name)) << row.dump();
    EXPECT_EQ(commonGroupMembersText(Json{{"member_count", 1}}), QStringLiteral("1 member"));
    EXPECT_EQ(commonGroupMembersText(Json{{"member_count", 2.0}}), QStringLiteral("2 members"));
    EXPECT_EQ(commonGroupMembersText(Json::object()), QStringLiteral("0 members"));
}

TEST(RoomMediaRows, TheViewerIndexStartsAtTheTappedRowAndSkipsWhatCannotBeOpened)
{
    const Instant now = *parseIsoStrict(QStringLiteral("2025-03-07T16:05:00Z"));
    const std::vector<Json> rows{
        Json{{"file_url", "https://cdn.test/0.png"}, {"message_type", "image"}},
        Json{{"id", "m1"}, {"file_url", "https://cdn.test/1.png"}, {"message_type", "image"}, {"content", "📷 Image"},
             {"user_id", "me"}, {"sender_name", "Me"}, {"created_at", "2025-03-01T10:00:00Z"}},
        Json{{"id", "m2"}, {"file_url", "https://cdn.test/2.MP4?x=1"}, {"message_type", "file"},
             {"content", "the launch"}, {"user_id", "ana"}, {"created_at", "garbage"}},
        Json{{"id", "m3"}, {"file_url", "/home/ana/Pictures/3.png"}, {"message_type", "image"}, {"user_id", "ana"}},
        Json{{"id", "m4"}, {"file_url", "/home/me/Pictures/4.png"}, {"message_type", "image"}, {"user_id", "me"}},
        Json{{"id", "m5"}, {"message_type", "image"}},
    };
    const ChatMediaIndex fromFirst = roomMediaIndexFromRows(rows, 0, QStringLiteral("r1"), QStringLiteral("me"), now);
    ASSERT_EQ(fromFirst.items.size(), 3);
    EXPECT_EQ(fromFirst.initialIndex, 0) << "the tapped row has no id";
    EXPECT_EQ(fromFirst.items[0].messageId, "m1");
    EXPECT_EQ(fromFirst.items[1].messageId, "m2");
    EXPECT_EQ(fromFirst.items[2].messageId, "m4") << "another person's local path is never opened; ours is";

    const ChatMediaItem& mine = fromFirst.items[0];
    EXPECT_EQ(mine.roomId, "r1");
    EXPECT_TRUE(mine.isMine);
    EXPECT_EQ(mine.caption, std::nullopt) << "placeholder text is no caption";
    EXPECT_EQ(mine.sentAt, parseIsoStrict(QStringLiteral("2025-03-01T10:00:00Z")));
    EXPECT_EQ(mine.type, ChatMediaType::image);
    const ChatMediaItem& theirs = fromFirst.items[1];
    EXPECT_FALSE(theirs.isMine);
    EXPECT_EQ(theirs.type, ChatMediaType::video) << "a video extension of the file URL";
    EXPECT_EQ(theirs.caption, QStringLiteral("the launch"));
    EXPECT_EQ(theirs.sentAt, now) << "an unreadable time is now";

    EXPECT_EQ(roomMediaIndexFromRows(rows, 2, QStringLiteral("r1"), QStringLiteral("me"), now).initialIndex, 1);
    EXPECT_EQ(roomMediaIndexFromRows(rows, 9, QStringLiteral("r1"), QStringLiteral("me"), now).initialIndex, 0);
    EXPECT_FALSE(roomMediaIndexFromRows(rows, 4, QStringLiteral("r1"), std::nullopt, now).items.back().isMine);
    EXPECT_TRUE(roomMediaIndexFromRows({rows[0], rows[5]}, 0, QStringLiteral("r1"), std::nullopt, now).items.isEmpty());
}

TEST(RoomMediaRows, TheSeedKeepsThisRoomsUndeletedFilesAndLinkingTextsNewestFirst)
{
    const auto message = [](const char* id, const char* room, qint64 second) {
        ChatMessage m;
        m.id = QString::fromLatin1(id);
        m.roomId = QString::fromLatin1(room);
        m.senderId = QStringLiteral("ana");
        m.createdAt = Instant::fromSeconds(second);
        return m;
    };
    ChatMessage oldPhoto = message("p-old", "r1", 10);
    oldPhoto.messageType = MessageType::image;
    oldPhoto.fileUrl = QStringLiteral("https://cdn.test/a.png");
    ChatMessage newDoc = message("d-new", "r1", 30);
    newDoc.messageType = MessageType::file;
    newDoc.fileUrl = QStringLiteral("https://cdn.test/b.pdf");
    newDoc.fileName = QStringLiteral("b.pdf");
    ChatMessage deleted = message("gone", "r1", 40);
    deleted.messageType = MessageType::image;
    deleted.fileUrl = QStringLiteral("https://cdn.test/c.png");
    deleted.isDeleted = true;
    ChatMessage elsewhere = message("other", "r2", 50);
    elsewhere.fileUrl = QStringLiteral("https://cdn.test/d.png");
    ChatMessage link = message("t-link", "r1", 20);
    link.content = QStringLiteral("read https://a.test");
    ChatMessage plain = message("t-plain", "r1", 25);
    plain.content = QStringLiteral("hello");

    const RoomMediaRowLists seed =
        seedRoomMediaRows({oldPhoto, newDoc, deleted, elsewhere, link, plain}, QStringLiteral("r1"));
    EXPECT_EQ(roomRowsIds(seed.files), (QStringList{"d-new", "p-old"}));
    EXPECT_EQ(roomRowsIds(seed.texts), QStringList{"t-link"});
    const RoomMediaLists lists = applyRoomMediaRows(seed);
    EXPECT_EQ(roomRowsIds(lists.media), QStringList{"p-old"});
    EXPECT_EQ(roomRowsIds(lists.docs), QStringList{"d-new"});
    EXPECT_EQ(roomRowsUrls(lists.links), QStringList{"https://a.test"});
}

} // namespace
} // namespace tolvik
