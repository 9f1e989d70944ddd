#include "models/chat/media/video_analysis.h"
#include "models/common/record_json.h"
#include "models/community/content_comment.h"
#include "models/community/pulse_entry.h"

#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Instant pulseTime(const char* text)
{
    return *parseIsoStrict(QString::fromUtf8(text));
}

Json pulseUpdateItem()
{
    return Json{{"id", "u1"},
                {"kind", "company"},
                {"at", "2026-02-01T09:00:00Z"},
                {"update", Json{{"message_id", "m1"}, {"room_id", "r1"}, {"replies", 2.7}}}};
}

Json commentJson()
{
    return Json{{"id", "c1"},          {"user_id", "u1"},   {"content_id", "k1"},
                {"content_type", "article"}, {"body", "Nice"}, {"created_at", "2026-02-01T09:00:00Z"},
                {"updated_at", "2026-02-01T09:00:00Z"}};
}

} // namespace

TEST(PulseEntry, ReadsPostAndUpdateEntries)
{
    test::FakeClock clock(pulseTime("2026-03-01T00:00:00Z"));

    std::optional<PulseEntry> entry = PulseEntry::fromJson(pulseUpdateItem());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, PulseKind::company);
    EXPECT_EQ(entry->at, pulseTime("2026-02-01T09:00:00Z"));
    ASSERT_TRUE(entry->update);
    EXPECT_EQ(entry->update->sourceName, QStringLiteral("Source"));
    EXPECT_EQ(entry->update->title, QStringLiteral("Update"));
    EXPECT_EQ(entry->update->replies, 2);
    EXPECT_EQ(PulseEntry::fromJson(entry->toJson()), entry);

    const std::vector<std::pair<Json, PulseKind>> kinds{{"news", PulseKind::market}, {nullptr, PulseKind::market}};
    for (const auto& [kind, expected] : kinds) {
        Json item = pulseUpdateItem();
        item["kind"] = kind;
        EXPECT_EQ(PulseEntry::fromJson(item)->kind, expected) << kind.dump();
    }
    Json item = pulseUpdateItem();
    item["at"] = "yesterday";
    EXPECT_EQ(PulseEntry::fromJson(item)->at, clock.now());

    // A post wins over an update; the "post:" prefix lives only in the JSON form.
    item = pulseUpdateItem();
    item["kind"] = "market";
    item["post"] = Json{{"id", "p9"}, {"user_id", "u9"}, {"created_at", "2026-01-05T00:00:00Z"}, {"title", "Hello"}};
    entry = PulseEntry::fromJson(item);
    ASSERT_TRUE(entry && entry->post);
    EXPECT_FALSE(entry->update);
    EXPECT_EQ(entry->id, QStringLiteral("p9"));
    EXPECT_EQ(entry->kind, PulseKind::company);
    EXPECT_EQ(entry->at, pulseTime("2026-01-05T00:00:00Z"));
    const Json json = entry->toJson();
    EXPECT_EQ(json["id"], "post:p9");
    EXPECT_EQ(json["source"], "post");
    EXPECT_EQ(json["post"]["title"], "Hello");
    EXPECT_EQ(PulseEntry::fromJson(json), entry);

    EXPECT_FALSE(PulseEntry::fromJson(Json{{"post", "p"}, {"update", 3}}));
}

TEST(PulseEntry, MalformedUpdatesFailTheRead)
{
    const std::vector<std::pair<const char*, Json>> cases{{"id", nullptr}, {"id", 5}, {"kind", 1}};
    for (const auto& [key, value] : cases) {
        Json item = pulseUpdateItem();
        item[key] = value;
        EXPECT_THROW(PulseEntry::fromJson(item), RecordFormatError) << key;
    }
    Json item = pulseUpdateItem();
    item["update"].erase("room_id");
    EXPECT_THROW(PulseEntry::fromJson(item), RecordFormatError);
    EXPECT_THROW(PulseEntry::fromJson(Json{{"post", Json{{"id", 1}}}}), RecordFormatError);
}

TEST(VideoAnalysis, ReadsFromTheAiContext)
{
    EXPECT_FALSE(VideoAnalysis::fromAiContext(std::nullopt));
    EXPECT_FALSE(VideoAnalysis::fromAiContext(Json{{"input_video", "x"}}));

    const std::vector<std::pair<Json, TranscriptionStatus>> statuses{
        {"running", TranscriptionStatus::running}, {"complete", TranscriptionStatus::complete},
        {"failed", TranscriptionStatus::failed},   {"queued", TranscriptionStatus::queued},
        {"done", TranscriptionStatus::queued},     {3, TranscriptionStatus::queued}};
    for (const auto& [status, expected] : statuses) {
        const auto video = VideoAnalysis::fromAiContext(Json{{"input_video", Json{{"analysis_status", status}}}});
        ASSERT_TRUE(video);
        EXPECT_EQ(video->status, expected) << status.dump();
    }

    auto video = VideoAnalysis::fromAiContext(Json{{"input_video", Json{{"analysis_status", "complete"},
                                                                         {"summary", " \n "},
                                                                         {"attempts", 2.0}}}});
    EXPECT_EQ(video->summary, QString());
    EXPECT_EQ(video->attempts, 0);
    EXPECT_FALSE(video->hasNotes());
    EXPECT_FALSE(videoAnalysisNotesMarkdown(*video));

    video = VideoAnalysis::fromAiContext(Json{{"input_video", Json{{"transcript", " Hello "}, {"attempts", 2}}}});
    EXPECT_EQ(video->attempts, 2);
    EXPECT_EQ(videoAnalysisNotesMarkdown(*video), QStringLiteral("**Transcript**\n\nHello"));
    video->analysis = QStringLiteral("Scenes");
    EXPECT_EQ(videoAnalysisNotesMarkdown(*video), QStringLiteral("Scenes\n\n**Transcript**\n\nHello"));
}

TEST(ContentComment, ReadsWritesAndCompares)
{
    const ContentComment comment = ContentComment::fromJson(commentJson());
    EXPECT_EQ(comment.likeCount, 0);
    EXPECT_FALSE(comment.parentCommentId);
    EXPECT_EQ(comment.toJson(), (Json{{"user_id", "u1"}, {"content_id", "k1"}, {"content_type", "article"},
                                      {"parent_comment_id", nullptr}, {"body", "Nice"}}));

    Json liked = commentJson();
    liked["like_count"] = 3;
    liked["created_at"] = "2026-02-02T09:00:00Z";
    EXPECT_FALSE(ContentComment::fromJson(liked) == comment);
    liked["like_count"] = 0;
    EXPECT_TRUE(ContentComment::fromJson(liked) == comment) << "times take no part in equality";

    const std::vector<std::pair<const char*, Json>> bad{
        {"id", nullptr}, {"body", 3}, {"like_count", 1.5}, {"created_at", "soon"}, {"author_avatar_url", 1}};
    for (const auto& [key, value] : bad) {
        Json json = commentJson();
        json[key] = value;
        EXPECT_THROW(ContentComment::fromJson(json), RecordFormatError) << key;
    }
}

TEST(ContentComment, TimeAgo)
{
    const ContentComment comment = ContentComment::fromJson(commentJson());
    const Instant created = comment.createdAt;
    const qint64 minute = 60'000'000;
    const std::vector<std::pair<qint64, const char*>> ages{
        {-5 * minute, "now"},
        {59'000'000, "now"},
        {59 * minute, "59m ago"},
        {61 * minute, "1h ago"},
        {(6 * 24 + 23) * 60 * minute, "6d ago"},
        {13 * 24 * 60 * minute, "1w ago"},
        {15 * 24 * 60 * minute, "2w ago"},
    };
    for (const auto& [age, text] : ages)
        EXPECT_EQ(comment.timeAgo(created.plusMicros(age)), QString::fromUtf8(text)) << age;

    test::FakeClock clock(created.plusMicros(3 * minute));
    EXPECT_EQ(comment.timeAgo(), QStringLiteral("3m ago"));
}

} // namespace tolvik
