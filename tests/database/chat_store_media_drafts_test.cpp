#include "database/chat_db_test_support.h"

#include "database/chat/media_record.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

MediaRecord chatMediaRecord(const QString& id, const QString& url, std::optional<QString> messageId = std::nullopt)
{
    MediaRecord r;
    r.id = id;
    r.remoteUrl = url;
    r.messageId = messageId;
    return r;
}

} // namespace

class ChatStoreMedia : public test::ChatDbTest
{
protected:
    void upsert(const MediaRecord& r) { test::waitForTask(helper().media().upsertMedia(r)); }
    std::optional<MediaRecord> byUrl(const QString& url) { return test::waitForTask(helper().media().getMediaByUrl(url)); }
};

TEST(MediaRecordTest, ReadsRowsWithTolerantEnumerationsAndTimes)
{
    Json row = Json::parse(R"({"id": "a", "remote_url": "https://x", "download_status": 7, "gallery_state": -1,
                               "last_accessed": "yesterday", "last_verified": "2026-01-01T12:00:00+02:00", "size": 10})");
    MediaRecord r = MediaRecord::fromMap(row);
    EXPECT_EQ(r.downloadStatus, MediaDownloadStatus::notCached);
    EXPECT_EQ(r.galleryState, MediaGalleryState::notSaved);
    EXPECT_EQ(r.lastAccessed, std::nullopt);
    EXPECT_EQ(r.lastVerified, parseIsoStrict(QStringLiteral("2026-01-01T10:00:00Z")));
    EXPECT_EQ(r.size, 10);
    row["download_status"] = 2;
    row["gallery_state"] = 2;
    r = MediaRecord::fromMap(row);
    EXPECT_EQ(r.downloadStatus, MediaDownloadStatus::cached);
    EXPECT_EQ(r.galleryState, MediaGalleryState::saved);
    EXPECT_EQ(MediaRecord::fromMap(r.toMap()), r);

    MediaRecord other = r;
    other.lastVerified = parseIsoStrict(QStringLiteral("2026-01-02T00:00:00Z"));
    EXPECT_NE(other, r);
    const MediaRecord changed = r.copyWith({.galleryState = MediaGalleryState::failed});
    EXPECT_EQ(changed.galleryState, MediaGalleryState::failed);
    EXPECT_EQ(changed.remoteUrl, r.remoteUrl);

    row["remote_url"] = nullptr;
    EXPECT_THROW(MediaRecord::fromMap(row), std::invalid_argument);
}

TEST_F(ChatStoreMedia, ReSignedAddressesFindTheSameRecord)
{
    // Decoys that an unescaped "_" would match fill the candidate limit first.
    for (int i = 0; i < 20; ++i)
        upsert(chatMediaRecord(QStringLiteral("d%1").arg(i), QStringLiteral("https://s.test/storage/v1/object/sign/chat/aX1%25.png?token=%1").arg(i)));
    upsert(chatMediaRecord(QStringLiteral("a"), QStringLiteral("https://s.test/storage/v1/object/sign/chat/a_1%25.png?token=one")));
    upsert(chatMediaRecord(QStringLiteral("plain"), QStringLiteral("https://cdn.test/x.png")));

    const std::optional<MediaRecord> found = byUrl(QStringLiteral("https://s.test/storage/v1/object/sign/chat/a_1%25.png?token=two"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, QStringLiteral("a"));
    EXPECT_EQ(byUrl(QStringLiteral("https://s.test/storage/v1/object/sign/chat/aX1%25.png?token=new"))->id, QStringLiteral("d0"));
    EXPECT_FALSE(byUrl(QStringLiteral("https://s.test/storage/v1/object/sign/chat/aY1%25.png?token=two")).has_value());
    EXPECT_TRUE(byUrl(QStringLiteral("https://cdn.test/x.png")).has_value());
    EXPECT_FALSE(byUrl(QStringLiteral("https://cdn.test/x.png?v=2")).has_value());
}

TEST_F(ChatStoreMedia, StatusUpdatesKeepWhatIsNotGiven)
{
    MediaRecord r = chatMediaRecord(QStringLiteral("a"), QStringLiteral("https://x/a"), QStringLiteral("m1"));
    r.localPath = QStringLiteral("/cache/a");
    r.downloadedAt = parseIsoStrict(QStringLiteral("2026-01-01T00:00:00Z"));
    upsert(r);
    upsert(chatMediaRecord(QStringLiteral("b"), QStringLiteral("https://x/b"), QStringLiteral("m1")));

    test::waitForTask(helper().media().updateMediaStatus(QStringLiteral("a"), MediaDownloadStatus::missingLocal));
    std::optional<MediaRecord> back = byUrl(QStringLiteral("https://x/a"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->downloadStatus, MediaDownloadStatus::missingLocal);
    EXPECT_EQ(back->localPath, QStringLiteral("/cache/a"));
    EXPECT_EQ(back->downloadedAt, r.downloadedAt);

    const Instant later = *parseIsoStrict(QStringLiteral("2026-02-01T00:00:00Z"));
    test::waitForTask(helper().media().updateMediaStatus(QStringLiteral("a"), MediaDownloadStatus::cached, QStringLiteral("/cache/a2"), later));
    test::waitForTask(helper().media().updateGalleryState(QStringLiteral("a"), MediaGalleryState::saving));
    back = byUrl(QStringLiteral("https://x/a"));
    EXPECT_EQ(back->localPath, QStringLiteral("/cache/a2"));
    EXPECT_EQ(back->downloadedAt, later);
    EXPECT_EQ(back->galleryState, MediaGalleryState::saving);

    EXPECT_EQ(test::waitForTask(helper().media().getAllMediaByMessageId(QStringLiteral("m1"))).size(), 2);
    EXPECT_TRUE(test::waitForTask(helper().media().getMediaByMessageId(QStringLiteral("m1"))).has_value());
    EXPECT_EQ(test::waitForTask(helper().media().getCachedMediaRecords()).size(), 1);
    test::waitForTask(helper().media().deleteMedia(QStringLiteral("a")));
    EXPECT_TRUE(test::waitForTask(helper().media().getCachedMediaRecords()).isEmpty());
}

class ChatStoreDrafts : public test::ChatDbTest
{
};

TEST_F(ChatStoreDrafts, EverySaveWritesTheWholeDraft)
{
    test::waitForTask(helper().drafts().saveDraft(QStringLiteral("r1"), QStringLiteral("hi"), QStringLiteral("m1"), QStringLiteral("[1]"),
                                         QStringLiteral("[2]")));
    std::optional<ChatDraftStore::Draft> draft = test::waitForTask(helper().drafts().getDraft(QStringLiteral("r1")));
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->draftAttachments, QStringLiteral("[1]"));
    EXPECT_EQ(draft->replyToId, QStringLiteral("m1"));

    test::waitForTask(helper().drafts().saveDraft(QStringLiteral("r1"), QStringLiteral("hi again")));
    draft = test::waitForTask(helper().drafts().getDraft(QStringLiteral("r1")));
    EXPECT_EQ(draft->draftText, QStringLiteral("hi again"));
    EXPECT_EQ(draft->draftAttachments, std::nullopt);
    EXPECT_EQ(draft->draftMentions, std::nullopt);

    const QMap<QString, ChatDraftStore::Draft> all = test::waitForTask(helper().drafts().getAllDraftsWithAttachments());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.value(QStringLiteral("r1")).draftText, QStringLiteral("hi again"));
    EXPECT_EQ(all.value(QStringLiteral("r1")).draftAttachments, std::nullopt);

    test::waitForTask(helper().drafts().deleteDraft(QStringLiteral("nothing-here")));
    test::waitForTask(helper().drafts().deleteDraft(QStringLiteral("r1")));
    EXPECT_FALSE(test::waitForTask(helper().drafts().getDraft(QStringLiteral("r1"))).has_value());
}

} // namespace tolvik
