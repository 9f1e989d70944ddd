#include "services/meetings/meeting_capture_api.h"

#include "models/common/record_json.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "core/config/app_constants.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {

class MeetingCaptureApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        const QString token = ada.accessToken;
        api.emplace([token]() -> std::optional<QString> { return token; });
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    QList<Json> bodiesTo(const QString& path)
    {
        QList<Json> bodies;
        for (const devbackend::HttpRequest& request : backend->requestsTo(QStringLiteral("/api/v1") + path, "POST"))
            bodies.append(Json::parse(request.body.toStdString(), nullptr, false));
        return bodies;
    }
    CaptureStartRequest callRequest()
    {
        CaptureStartRequest request;
        request.appName = QStringLiteral("Zoom");
        request.bundleId = QStringLiteral("us.zoom.xos");
        request.captureKey = QStringLiteral("key-1");
        request.kind = QStringLiteral("call");
        request.meetingLink = QStringLiteral("https://zoom.us/j/1");
        request.startedAt = Instant::fromSeconds(1893456000);
        return request;
    }
    CaptureStartAnswer started(CaptureStartRequest request)
    {
        return test::waitForTask(api->start(std::move(request)));
    }
    void script(const Json& value) { backend->store().setMetaJson(QStringLiteral("meeting_capture_script"), value); }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    std::optional<MeetingCaptureApi> api;
};

static Json speakingEntry(const std::string& name, qint64 start, qint64 end)
{
    return Json{{"name", name}, {"start_ms", start}, {"end_ms", end}};
}

TEST_F(MeetingCaptureApiTest, StartSendsOnlyPresentKeysInOrderAndReadsTheSession)
{
    CaptureStartRequest request = callRequest();
    request.people = {QStringLiteral("  Bob "), QString(), QStringLiteral("   ")};
    const CaptureStartAnswer answer = started(request);
    EXPECT_TRUE(answer.decided);
    ASSERT_TRUE(answer.sessionId && answer.captureId);

    const QList<Json> bodies = bodiesTo(QStringLiteral("/meetings/captures"));
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0].dump(),
              R"({"kind":"call","started_at":"2030-01-01T00:00:00.000Z","capture_key":"key-1","meeting_link":"https://zoom.us/j/1","app":{"name":"Zoom","bundle_id":"us.zoom.xos"},"people":[{"name":"Bob","source":"call_app"}]})");

    // The same key again is the same capture; a dry run keeps nothing and carries its own key.
    EXPECT_EQ(started(callRequest()).captureId, answer.captureId);
    CaptureStartRequest dry = callRequest();
    dry.dryRun = true;
    dry.captureKey.clear();
    dry.appName.reset();
    dry.kind = QStringLiteral("in_person");
    started(dry);
    const QList<devbackend::HttpRequest> sent = backend->requestsTo(QStringLiteral("/api/v1/meetings/captures"), "POST");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2].query, QStringLiteral("dry_run=true"));
    EXPECT_TRUE(sent[0].query.isEmpty());
    const Json dryBody = Json::parse(sent[2].body.toStdString());
    EXPECT_FALSE(dryBody.contains("app"));
    EXPECT_EQ(dryBody["capture_key"].get<std::string>().size(), 36u);
}

TEST_F(MeetingCaptureApiTest, BrowserFlagAndEmptyBundleId)
{
    CaptureStartRequest request = callRequest();
    request.browser = true;
    request.bundleId = QString();
    const Json body = MeetingCaptureApi::startBody(request);
    EXPECT_EQ(body["app"].dump(), R"({"name":"Zoom","browser":true})");
}

TEST_F(MeetingCaptureApiTest, UpdateChunksSpeakingAndSendsPeopleAndTextFirst)
{
    const CaptureStartAnswer answer = started(callRequest());
    std::vector<Json> speaking;
    for (int i = 0; i < 2500; ++i)
        speaking.push_back(speakingEntry("Ada", i, i + 1));
    test::waitForTask(api->update({QStringLiteral("Ada"), QStringLiteral("Bob")}, *answer.sessionId, speaking,
                                  {QStringLiteral("Standup - Zoom")}));
    const QList<Json> bodies = bodiesTo(QStringLiteral("/meetings/captures/") + *answer.sessionId + QStringLiteral("/update"));
    ASSERT_EQ(bodies.size(), 3);
    const size_t sizes[] = {1000, 1000, 500};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bodies[i]["speaking"].size(), sizes[i]);
        EXPECT_EQ(bodies[i].contains("people"), i == 0);
        EXPECT_EQ(bodies[i].contains("window_text"), i == 0);
    }
    EXPECT_EQ(bodies[0]["people"].size(), 2u);
    EXPECT_EQ(bodies[2]["speaking"].back()["start_ms"], 2499);

    // Lists that clean down to nothing send nothing.
    test::waitForTask(api->update({QStringLiteral("  ")}, *answer.sessionId, {speakingEntry("", 0, 1)},
                                  {QStringLiteral("   ")}));
    EXPECT_EQ(bodiesTo(QStringLiteral("/meetings/captures/") + *answer.sessionId + QStringLiteral("/update")).size(), 3);
}

TEST_F(MeetingCaptureApiTest, SpeakingCleaningRules)
{
    struct Case
    {
        const char* what;
        Json entry;
        std::optional<qint64> sentEnd; // none: dropped
    };
    const Case cases[] = {
        {"end capped at 48 h", speakingEntry("Ada", 0, 200'000'000), 172'800'000},
        {"start past 48 h", speakingEntry("Ada", 172'800'001, 172'800'002), std::nullopt},
        {"start at 48 h", speakingEntry("Ada", 172'800'000, 172'800'000), 172'800'000},
        {"end before start", speakingEntry("Ada", 10, 9), std::nullopt},
        {"negative start", speakingEntry("Ada", -1, 9), std::nullopt},
        {"start as text", Json{{"name", "Ada"}, {"start_ms", "1"}, {"end_ms", 2}}, std::nullopt},
        {"fractional end", Json{{"name", "Ada"}, {"start_ms", 1}, {"end_ms", 2.5}}, std::nullopt},
        {"name not a text", Json{{"name", 5}, {"start_ms", 1}, {"end_ms", 2}}, std::nullopt},
        {"blank name", speakingEntry("  ", 1, 2), std::nullopt},
        {"name of 201", speakingEntry(std::string(201, 'a'), 1, 2), std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const Json sent = MeetingCaptureApi::cleanSpeaking({item.entry});
        ASSERT_EQ(sent.size(), item.sentEnd ? 1u : 0u);
        if (item.sentEnd)
            EXPECT_EQ(sent[0]["end_ms"].get<qint64>(), *item.sentEnd);
    }
    // Extra keys pass, names are trimmed; beyond 5000 only the last are kept.
    Json extra = speakingEntry(" Ada ", 1, 2);
    extra["confidence"] = 0.5;
    EXPECT_EQ(MeetingCaptureApi::cleanSpeaking({extra})[0].dump(),
              R"({"name":"Ada","start_ms":1,"end_ms":2,"confidence":0.5})");
    std::vector<Json> many;
    for (int i = 0; i < 6000; ++i)
        many.push_back(speakingEntry("Ada", i, i));
    const Json kept = MeetingCaptureApi::cleanSpeaking(many);
    ASSERT_EQ(kept.size(), 5000u);
    EXPECT_EQ(kept[0]["start_ms"], 1000);
}

TEST_F(MeetingCaptureApiTest, PeopleAndWindowTextCleaningRules)
{
    const QString longName = QString(199, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F600");
    QStringList people = {longName, longName + QLatin1Char('b')};
    for (int i = 0; i < 120; ++i)
        people.append(QStringLiteral("P%1").arg(i));
    const Json cleaned = MeetingCaptureApi::cleanPeople(people);
    ASSERT_EQ(cleaned.size(), 100u);
    EXPECT_EQ(QString::fromStdString(cleaned[0]["name"].get<std::string>()), longName);
    EXPECT_EQ(cleaned[1]["name"], "P0");
    EXPECT_EQ(cleaned[99]["name"], "P98");

    const QString letters(98, QLatin1Char('x'));
    const Json texts = MeetingCaptureApi::cleanWindowText(
        {QStringLiteral("    "), QLatin1Char(' ') + letters + QLatin1Char(' '), QStringLiteral("  ") + letters + QStringLiteral("  ")});
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(QString::fromStdString(texts[0].get<std::string>()), QLatin1Char(' ') + letters + QLatin1Char(' '));
}

TEST_F(MeetingCaptureApiTest, AnswersAreReadLeniently)
{
    EXPECT_FALSE(CaptureStartAnswer::fromJson(Json{{"decided", "yes"}, {"options", {"w1", 3, "w2"}}}).decided);
    EXPECT_EQ(CaptureStartAnswer::fromJson(Json{{"options", {"w1", 3, "w2"}}}).options,
              QStringList({QStringLiteral("w1"), QStringLiteral("w2")}));
    EXPECT_EQ(CaptureStartAnswer::fromJson(Json("text")), CaptureStartAnswer{});
    EXPECT_THROW(CaptureStartAnswer::fromJson(Json{{"session_id", 4}}), RecordFormatError);
    EXPECT_THROW(CaptureStartAnswer::fromJson(Json{{"options", "w1"}}), RecordFormatError);

    const QList<CaptureUpload> uploads = CaptureUpload::listFromJson(
        Json{{"upload", {Json{{"track", "mic"}, {"url", 5}}, Json{{"track", "system"}, {"url", "https://x/s"}}, "junk"}}});
    EXPECT_EQ(uploads, QList<CaptureUpload>({CaptureUpload{QStringLiteral("system"), QStringLiteral("https://x/s")}}));

    const LiveListeningState paused = LiveListeningState::fromJson(Json{{"state", "paused"}, {"paused_by", ""}});
    EXPECT_TRUE(paused.paused);
    EXPECT_FALSE(paused.isListening());
    EXPECT_FALSE(paused.pausedBy);
    EXPECT_TRUE(LiveListeningState::fromJson(Json()).isListening());
    const LiveListeningState since = LiveListeningState::fromJson(Json{{"state", "off"}, {"since", "2030-01-01T00:00:00Z"}});
    EXPECT_EQ(since.since, Instant::fromSeconds(1893456000));
    EXPECT_NE(since, LiveListeningState::fromJson(Json{{"state", "off"}}));
    EXPECT_EQ(qHash(since), qHash(LiveListeningState::fromJson(Json{{"state", "off"}, {"since", "2030-01-01T00:00:00Z"}})));
}

TEST_F(MeetingCaptureApiTest, UploadFinishStopAndListeningOverTheStandIn)
{
    const CaptureStartAnswer answer = started(callRequest());
    const QList<CaptureUpload> uploads = test::waitForTask(api->uploadUrls(*answer.captureId, *answer.sessionId));
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].track, QStringLiteral("mic"));

    script(Json{{"reject_extras", true}});
    try {
        test::waitForTask(api->finish(*answer.captureId, *answer.sessionId, {QStringLiteral("mic")},
                                      {QStringLiteral("Bob")}));
        ADD_FAILURE() << "finish with extras was accepted";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 422);
    }
    EXPECT_TRUE(test::waitForTask(api->finish(*answer.captureId, *answer.sessionId, {QStringLiteral("mic")})));
    const QList<Json> finishes = bodiesTo(QStringLiteral("/meetings/captures/") + *answer.sessionId + QStringLiteral("/finish"));
    ASSERT_EQ(finishes.size(), 2);
    EXPECT_EQ(finishes[0].dump(), R"({"capture_id":")" + answer.captureId->toStdString()
                                      + R"(","tracks":["mic"],"people":[{"name":"Bob","source":"call_app"}]})");

    test::waitForTask(api->stop(*answer.sessionId));
    try {
        test::waitForTask(api->uploadUrls(*answer.captureId, *answer.sessionId));
        ADD_FAILURE() << "a stopped session still answered";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("capture_closed"));
    }

    EXPECT_TRUE(test::waitForTask(api->setListening(false, QStringLiteral("call-1"))).off);
    EXPECT_TRUE(test::waitForTask(api->callServices()).contains("services"));
}

TEST_F(MeetingCaptureApiTest, RefusalsComeAsTheOneBackendError)
{
    script(Json{{"refuse", {{"start", {Json{{"status", 403}, {"code", "not_member"}}}}}}});
    try {
        started(callRequest());
        ADD_FAILURE() << "the scripted refusal did not arrive";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("not_member"));
        EXPECT_EQ(error.status(), 403);
    }

    const qsizetype before = backend->requestsTo(QStringLiteral("/api/v1/meetings/captures/a/b/update")).size();
    for (const QString& bad : {QStringLiteral("a/b"), QString(), QStringLiteral("..")}) {
        SCOPED_TRACE(bad.toStdString());
        try {
            test::waitForTask(api->update({QStringLiteral("Ada")}, bad, {}, {}));
            ADD_FAILURE() << "a bad session id was sent";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.code(), QStringLiteral("not_found"));
            EXPECT_EQ(error.status(), 404);
        }
    }
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/meetings/captures/a/b/update")).size(), before);

    MeetingCaptureApi signedOut(BackendJsonClient::signedOut());
    try {
        test::waitForTask(signedOut.stop(QStringLiteral("s")));
        ADD_FAILURE() << "signed out, a stop was sent";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("not_authenticated"));
    }
}

TEST_F(MeetingCaptureApiTest, ParticipantsOfOneMeetingShareItsSession)
{
    const CaptureStartAnswer first = started(callRequest());
    EXPECT_FALSE(first.joined);
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString token = bob.accessToken;
    const MeetingCaptureApi bobs([token]() -> std::optional<QString> { return token; });
    CaptureStartRequest request = callRequest();
    request.captureKey = QStringLiteral("key-2");
    const CaptureStartAnswer second = test::waitForTask(bobs.start(request));
    EXPECT_EQ(second.sessionId, first.sessionId);
    EXPECT_NE(second.captureId, first.captureId);
    EXPECT_TRUE(second.joined);
    EXPECT_EQ(second.recordingBy, QStringLiteral("Ada"));

    // The session ends once both captures finished.
    EXPECT_FALSE(test::waitForTask(api->finish(*first.captureId, *first.sessionId, {QStringLiteral("mic")})));
    EXPECT_TRUE(test::waitForTask(bobs.finish(*second.captureId, *second.sessionId, {QStringLiteral("mic")})));
}

TEST_F(MeetingCaptureApiTest, AnUndecidedStartCarriesGuessAndOptions)
{
    script(Json{{"undecided", {{"guess", "w2"}, {"options", {"w1", "w2"}}}}});
    const CaptureStartAnswer answer = started(callRequest());
    EXPECT_FALSE(answer.decided);
    EXPECT_EQ(answer.guess, QStringLiteral("w2"));
    EXPECT_EQ(answer.options, QStringList({QStringLiteral("w1"), QStringLiteral("w2")}));
}

} // namespace tolvik
