#include "models/time_tracking/tracker_blocks.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant blockAt(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

TEST(TrackerResourceKeys, OfKeySplitsKindAppAndTheRestOfTheContext)
{
    struct Case
    {
        const char* key;
        TrackerResourceKind kind;
        const char* appId;
        const char* context;
    };
    const Case cases[] = {
        {"site||example.org", TrackerResourceKind::Site, "", "example.org"},
        {"window|com.example.editor|task:7|x", TrackerResourceKind::Window, "com.example.editor", "task:7|x"},
        {"agent", TrackerResourceKind::Agent, "", ""},
        {"pane|a|b", TrackerResourceKind::Window, "a", "b"},
    };
    for (const Case& c : cases) {
        const TrackerResource resource = TrackerResource::ofKey(QString::fromUtf8(c.key), QStringLiteral("App"), QStringLiteral("L"));
        EXPECT_EQ(resource.kind, c.kind) << c.key;
        EXPECT_EQ(resource.appId, QString::fromUtf8(c.appId)) << c.key;
        EXPECT_EQ(resource.context, QString::fromUtf8(c.context)) << c.key;
        EXPECT_EQ(resource.appName, QStringLiteral("App"));
        EXPECT_FALSE(resource.title);
    }
    EXPECT_EQ(TrackerResource::ofKey(QStringLiteral("site||example.org"), {}, {}).key(), QStringLiteral("site||example.org"));
}

TEST(TrackerResourceKeys, SteadyTitlesDropUnsavedMarksAndALeadingCount)
{
    const std::pair<const char*, const char*> cases[] = {
        {"● (12+) Inbox", "Inbox"}, {"Notes • plan", "Notes plan"}, {"(3)", ""}, {"Inbox (3)", "Inbox (3)"}};
    for (const auto& [title, steady] : cases)
        EXPECT_EQ(TrackerResource::steadyTitle(QString::fromUtf8(title)), QString::fromUtf8(steady)) << title;
    TrackerResource agent{TrackerResourceKind::Agent, QStringLiteral("claude-code"), {}, QStringLiteral("s1")};
    agent.title = QStringLiteral("busy");
    EXPECT_EQ(agent.state(), QString());
    EXPECT_EQ(TrackerResource().state(), QStringLiteral("\n"));
    TrackerResource site{TrackerResourceKind::Site, {}, {}, QStringLiteral("example.org"), QStringLiteral("example.org")};
    EXPECT_EQ(site.display(), QStringLiteral("example.org"));
    TrackerResource mail{TrackerResourceKind::Window, QStringLiteral("m"), QStringLiteral("Mail"), {}, QString()};
    EXPECT_EQ(mail.display(), QStringLiteral("Mail"));
}

TEST(TrackerResourceWire, LabelDecidesContextFolderAndBranch)
{
    TrackerResource window{TrackerResourceKind::Window, QStringLiteral("com.example.editor"), {}, QStringLiteral("/src/app")};
    window.folder = QStringLiteral("/src/app");
    window.branch = QStringLiteral("main");
    EXPECT_EQ(window.toWire(), (Json{{"kind", "window"}, {"app", "com.example.editor"}})) << "no label: no details";
    window.label = QString();
    EXPECT_EQ(window.toWire(QStringLiteral("primary")),
              (Json{{"kind", "window"}, {"app", "com.example.editor"}, {"folder", "/src/app"}, {"branch", "main"}, {"role", "primary"}}));
    window.label = QString(301, QLatin1Char('a'));
    EXPECT_EQ(window.toWire()["context"].get<std::string>().size(), 300u);
    window.label = QString(300, QLatin1Char('b'));
    EXPECT_EQ(window.toWire()["context"].get<std::string>(), std::string(300, 'b'));
}

TEST(TrackerResourceJson, ReadsLocalFormAndRefreshesFromANewerSighting)
{
    const std::optional<TrackerResource> site = TrackerResource::fromJson(Json{{"kind", "site"}, {"app_id", ""}, {"context", "example.org"}});
    ASSERT_TRUE(site);
    EXPECT_EQ(site->appName, QString());
    EXPECT_FALSE(TrackerResource::fromJson(Json{{"kind", "site"}, {"context", "example.org"}}));
    EXPECT_FALSE(TrackerResource::fromJson(Json{{"kind", "tab"}, {"app_id", ""}}));
    EXPECT_FALSE(TrackerResource::fromJson(Json{{"kind", "site"}, {"app_id", 3}}));
    TrackerResource full{TrackerResourceKind::Window, QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("c"), QStringLiteral("l"),
                         QStringLiteral("t"), QStringLiteral("f"), QStringLiteral("b"), QStringLiteral("s")};
    EXPECT_EQ(TrackerResource::fromJson(full.toJson()), full);
    TrackerResource newer{TrackerResourceKind::Site, QStringLiteral("x"), QString(), QStringLiteral("y")};
    newer.title = QStringLiteral("t2");
    const TrackerResource refreshed = full.refreshedBy(newer);
    EXPECT_EQ(refreshed.key(), full.key());
    EXPECT_EQ(refreshed.appName, QStringLiteral("A"));
    EXPECT_EQ(refreshed.title, QStringLiteral("t2"));
    EXPECT_EQ(refreshed.label, QStringLiteral("l"));
}

TrackerBlock sampleBlock()
{
    TrackerBlock block;
    block.clientId = QStringLiteral("c1");
    block.startedAt = blockAt("2025-03-04T09:15:00Z");
    block.endedAt = blockAt("2025-03-04T09:45:00.000250Z");
    block.lastActiveAt = blockAt("2025-03-04T09:44:00Z");
    block.taskId = QStringLiteral("t1");
    block.reason = QStringLiteral("inside");
    block.apps = {{QStringLiteral("com.example.editor"), QStringLiteral("Editor"),
                   {{blockAt("2025-03-04T09:15:00Z"), blockAt("2025-03-04T09:20:00Z")}}}};
    block.activity = QStringLiteral("a1");
    return block;
}

TEST(TrackerBlockJson, WritesTheExactFormAndReadsItBack)
{
    const TrackerBlock block = sampleBlock();
    const Json json = block.toJson();
    EXPECT_EQ(json.dump(),
              R"({"client_id":"c1","source":"activity","started_at":"2025-03-04T09:15:00.000Z","ended_at":"2025-03-04T09:45:00.000250Z",)"
              R"("last_active_at":"2025-03-04T09:44:00.000Z","task_id":"t1","not_work":false,"apps":[{"app_id":"com.example.editor",)"
              R"("name":"Editor","spans":[["2025-03-04T09:15:00.000Z","2025-03-04T09:20:00.000Z"]]}],)"
              R"("match":{"reason":"inside","suggestions":[],"activity":"a1"}})");
    EXPECT_EQ(TrackerBlock::fromJson(json), block);
    EXPECT_EQ(block.copyWith({}), block);
}

TEST(TrackerBlockJson, MatchAndTaskFollowTheirRules)
{
    TrackerBlock notWork = sampleBlock();
    notWork.notWork = true;
    const Json notWorkJson = notWork.toJson();
    EXPECT_TRUE(notWorkJson["task_id"].is_null());
    EXPECT_FALSE(notWorkJson.contains("match"));
    const std::optional<TrackerBlock> readBack = TrackerBlock::fromJson(notWorkJson);
    ASSERT_TRUE(readBack);
    EXPECT_FALSE(readBack->taskId);
    EXPECT_FALSE(readBack->reason);

    TrackerBlock many = sampleBlock();
    for (int i = 0; i < 7; ++i)
        many.suggestions.push_back({QStringLiteral("s%1").arg(i), std::nullopt});
    EXPECT_EQ(many.toJson()["match"]["suggestions"].size(), 5u);

    TrackerBlock unknown = many;
    unknown.reason = QStringLiteral("guess");
    EXPECT_FALSE(unknown.toJson().contains("match"));
    const std::optional<TrackerBlock> unknownBack = TrackerBlock::fromJson(unknown.toJson());
    ASSERT_TRUE(unknownBack);
    EXPECT_FALSE(unknownBack->reason);
    EXPECT_TRUE(unknownBack->suggestions.empty());

    const TrackerBlock cleared = sampleBlock().copyWith({.taskId = QStringLiteral("t9"), .clearTask = true});
    EXPECT_FALSE(cleared.taskId);
}

TEST(TrackerBlockJson, ReadsMistypedFieldsAsAbsent)
{
    Json json = sampleBlock().toJson();
    json["task_id"] = 5;
    json["apps"] = "x";
    json["ended_at"] = "yesterday";
    json["source"] = "other";
    json["match"] = Json::array();
    const std::optional<TrackerBlock> block = TrackerBlock::fromJson(json);
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->taskId);
    EXPECT_TRUE(block->apps.empty());
    EXPECT_FALSE(block->endedAt) << "an end that does not parse leaves the block open";
    EXPECT_EQ(block->source, QStringLiteral("activity"));
    json.erase("last_active_at");
    EXPECT_FALSE(TrackerBlock::fromJson(json));
}

TEST(TrackerAppSpansJson, SecondsTruncateEachSpanAndBadSpansAreSkipped)
{
    const Instant t = blockAt("2025-03-04T09:00:00Z");
    const TrackerAppSpans app{QStringLiteral("a"), QStringLiteral("A"), {{t, t.plusMillis(1900)}, {t, t.plusMillis(2900)}}};
    EXPECT_EQ(app.seconds(), 3);
    const Json json{{"app_id", "a"},
                    {"name", ""},
                    {"spans", Json::array({Json::array({"2025-03-04T09:00:00Z", "2025-03-04T09:01:00Z", "x"}),
                                           Json::array({"2025-03-04T09:00:00Z", "never"}),
                                           Json::array({"2025-03-04T10:00:00+01:00", "2025-03-04T09:01:00Z"})})}};
    const std::optional<TrackerAppSpans> read = TrackerAppSpans::fromJson(json);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->spans.size(), 1u);
    EXPECT_EQ(read->spans[0].first, t) << "an offset time reads as the same instant";
}

TEST(TrackerStepJson, ClampsSecondsAndCutsTexts)
{
    const Instant t = blockAt("2025-03-04T09:00:00Z");
    TrackerStep step{QStringLiteral("Browser"), QStringLiteral("b"), t, t.plusMicros(90000LL * 1000000)};
    step.url = QString(2001, QLatin1Char('u'));
    step.title = QString(500, QLatin1Char('t'));
    const Json json = step.toJson();
    EXPECT_EQ(json["seconds"], 86400);
    EXPECT_EQ(json["url"].get<std::string>().size(), 2000u);
    EXPECT_EQ(json["title"].get<std::string>().size(), 500u);
    EXPECT_EQ(step.endingAt(t.plusMicros(-1000000)).toJson()["seconds"], 0);
    EXPECT_EQ(Json(step.endingAt(t).toJson()).dump(), R"({"app":"Browser","seconds":0,"title":")" + std::string(500, 't')
                                                          + R"(","url":")" + std::string(2000, 'u') + R"(","agent":false})");
}

} // namespace
} // namespace tolvik
