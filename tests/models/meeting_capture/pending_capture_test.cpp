#include "models/meeting_capture/pending_capture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

PendingCapture fullCapture()
{
    PendingCapture capture;
    capture.recordingId = QStringLiteral("r1");
    capture.captureKey = QStringLiteral("k1");
    capture.appName = QStringLiteral("Zoom");
    capture.bundleId = QStringLiteral("us.zoom.xos");
    capture.micPath = QStringLiteral("/data/MeetingRecordings/r1/mic.m4a");
    capture.systemPath = QStringLiteral("/data/MeetingRecordings/r1/system.m4a");
    capture.connectedAt = Instant::fromSeconds(1893456000);
    capture.endedAt = Instant::fromSeconds(1893457800);
    capture.title = QStringLiteral("Standup");
    capture.meetingUrl = QStringLiteral("https://zoom.us/j/1");
    capture.browser = true;
    capture.people = {QStringLiteral("Ada")};
    capture.windowText = {QStringLiteral("Standup - Zoom")};
    capture.speaking = {SpeakingSpan{QStringLiteral("Ada"), Instant::fromSeconds(1893456060),
                                     Instant::fromSeconds(1893456120)}};
    capture.stage = CaptureStage::held;
    capture.workspaceId = QStringLiteral("w1");
    capture.meetingId = QStringLiteral("m1");
    capture.guess = QStringLiteral("w2");
    capture.options = {QStringLiteral("w1"), QStringLiteral("w2")};
    capture.heldSince = Instant::fromSeconds(1893457800);
    capture.sessionId = QStringLiteral("s1");
    capture.captureId = QStringLiteral("c1");
    capture.roomId = QStringLiteral("room1");
    capture.attempts = 3;
    capture.lastError = QStringLiteral("http_500");
    capture.problem = QStringLiteral("mic_denied");
    capture.userId = QStringLiteral("u1");
    return capture;
}

} // namespace

TEST(PendingCaptureTest, RoundTripsWithEveryKeyInOrder)
{
    const PendingCapture capture = fullCapture();
    const Json json = capture.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> expected = {
        "recordingId", "captureKey", "appName",  "bundleId",  "micPath",        "systemPath", "connectedAt",
        "endedAt",     "kind",       "title",    "meetingUrl", "browser",       "people",     "windowText",
        "speaking",    "stage",      "workspaceId", "meetingId", "guess",       "options",    "heldSince",
        "remindedAt",  "expiryNoticeAt", "sessionId", "captureId", "roomId",    "attempts",   "lastError",
        "problem",     "user_id"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(json["remindedAt"].is_null());
    EXPECT_EQ(json["stage"], "held");
    EXPECT_EQ(json["speaking"][0].dump(),
              R"({"name":"Ada","start":"2030-01-01T00:01:00.000Z","end":"2030-01-01T00:02:00.000Z"})");
    EXPECT_EQ(PendingCapture::fromJson(json), capture);

    PendingCapture bare;
    bare.recordingId = QStringLiteral("r2");
    bare.captureKey = QStringLiteral("k2");
    bare.micPath = QStringLiteral("/m.m4a");
    EXPECT_EQ(PendingCapture::fromJson(bare.toJson()), bare);
}

TEST(PendingCaptureTest, ReadsStoredEntriesLeniently)
{
    const Json base = fullCapture().toJson();
    struct Case
    {
        const char* what;
        const char* key;
        Json value;
        bool reads;
    };
    const Case cases[] = {
        {"no mic file", "micPath", Json(), false},
        {"empty mic file", "micPath", "", false},
        {"no system path", "systemPath", Json(), false},
        {"empty system path", "systemPath", "", true},
        {"bad start", "connectedAt", "yesterday", false},
        {"empty recording id", "recordingId", "", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        Json entry = base;
        if (item.value.is_null())
            entry.erase(item.key);
        else
            entry[item.key] = item.value;
        EXPECT_EQ(PendingCapture::fromJson(entry).has_value(), item.reads);
    }

    Json odd = base;
    odd["attempts"] = 2.5;
    odd["stage"] = "archived";
    odd["browser"] = "true";
    odd["appName"] = "";
    odd["kind"] = 4;
    odd["title"] = "";
    odd["people"] = {"Ada", 3, Json()};
    odd["options"] = "w1";
    odd["heldSince"] = "soon";
    odd["speaking"] = {Json{{"name", "Ada"}, {"start", "2030-01-01T00:02:00Z"}, {"end", "2030-01-01T00:01:00Z"}},
                       Json{{"name", "Bob"}, {"start", "2030-01-01T00:01:00Z"}, {"end", "2030-01-01T00:02:00Z"}}};
    const std::optional<PendingCapture> read = PendingCapture::fromJson(odd);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->attempts, 0);
    EXPECT_EQ(read->stage, CaptureStage::pending);
    EXPECT_FALSE(read->browser);
    EXPECT_EQ(read->appName, QStringLiteral("Call"));
    EXPECT_EQ(read->kind, QStringLiteral("call"));
    EXPECT_FALSE(read->title);
    EXPECT_EQ(read->people, QStringList({QStringLiteral("Ada")}));
    EXPECT_TRUE(read->options.isEmpty());
    EXPECT_FALSE(read->heldSince);
    ASSERT_EQ(read->speaking.size(), 1);
    EXPECT_EQ(read->speaking[0].name, QStringLiteral("Bob"));
}

TEST(PendingCaptureTest, CopyWithKeepsWhatIsNotGivenAndClearsBySwitch)
{
    const PendingCapture capture = fullCapture();
    const PendingCapture moved = capture.copyWith({.roomId = QStringLiteral("room2"), .stage = CaptureStage::pending});
    EXPECT_EQ(moved.roomId, QStringLiteral("room2"));
    EXPECT_EQ(moved.stage, CaptureStage::pending);
    EXPECT_EQ(moved.sessionId, capture.sessionId);
    EXPECT_EQ(moved.guess, capture.guess);

    const PendingCapture cleared = capture.copyWith(
        {.sessionId = QStringLiteral("s9"), .clearMeeting = true, .clearSession = true});
    EXPECT_FALSE(cleared.sessionId);
    EXPECT_FALSE(cleared.captureId);
    EXPECT_FALSE(cleared.roomId);
    EXPECT_FALSE(cleared.meetingId);
    EXPECT_EQ(cleared.workspaceId, capture.workspaceId);
}

TEST(PendingCaptureTest, StagesReadByNameElsePending)
{
    EXPECT_EQ(parseCaptureStage(Json("uploading")), CaptureStage::uploading);
    EXPECT_EQ(parseCaptureStage(Json("recording")), CaptureStage::recording);
    EXPECT_EQ(parseCaptureStage(Json("Held")), CaptureStage::pending);
    EXPECT_EQ(parseCaptureStage(Json(2)), CaptureStage::pending);
    EXPECT_EQ(captureStageName(CaptureStage::held), QStringLiteral("held"));
}

TEST(PendingCaptureTest, SpeakingEntriesAreOffsetsFromTheStart)
{
    const std::vector<Json> entries = fullCapture().speakingEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].dump(), R"({"name":"Ada","start_ms":60000,"end_ms":120000})");
}

TEST(PendingCaptureTest, SpeakingEntriesStartAtTheConnectAndLeaveOutEarlierSpans)
{
    PendingCapture capture = fullCapture();
    const Instant connected = capture.connectedAt;
    capture.speaking = {
        SpeakingSpan{QStringLiteral("Early"), connected.plusMillis(-60000), connected.plusMillis(-1000)},
        SpeakingSpan{QStringLiteral("AtConnect"), connected.plusMillis(-60000), connected},
        SpeakingSpan{QStringLiteral("Across"), connected.plusMillis(-30000), connected.plusMillis(2000)},
        SpeakingSpan{QStringLiteral("Later"), connected.plusMillis(5000), connected.plusMillis(6000)},
    };
    const std::vector<Json> entries = capture.speakingEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].dump(), R"({"name":"Across","start_ms":0,"end_ms":2000})");
    EXPECT_EQ(entries[1].dump(), R"({"name":"Later","start_ms":5000,"end_ms":6000})");
}

} // namespace tolvik
