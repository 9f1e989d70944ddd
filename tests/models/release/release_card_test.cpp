#include "models/release/release_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/built_in_theme_packs.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

const QString kSha40 = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

Json releaseCardBase()
{
    return Json{{"v", 1}, {"sha", kSha40}, {"status", "go"}, {"stages", Json::array()}};
}

std::optional<ReleaseCardData> readCard(const Json& card)
{
    return ReleaseCardData::fromMetadata(Json{{"release_card", card}});
}

QList<ReleaseStageState> statesOf(const ReleaseCardData& card)
{
    QList<ReleaseStageState> states;
    for (const ReleaseStage& stage : card.stages)
        states.append(stage.state);
    return states;
}

Json stagesJson(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    Json list = Json::array();
    for (const auto& [key, state] : entries)
        list.push_back(Json{{"key", key}, {"state", state}, {"at", "2026-01-01T00:00:00Z"}});
    return list;
}

} // namespace

TEST(ReleaseCardData, TrustedMessagesOnlyAndMinimalCard)
{
    ChatMessage message;
    message.messageType = MessageType::system;
    message.metadata = Json{{"release_card", releaseCardBase()}};

    const std::optional<ReleaseCardData> card = ReleaseCardData::fromMessage(message);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->stages.size(), 10);
    for (qsizetype i = 0; i < card->stages.size(); ++i) {
        EXPECT_EQ(card->stages[i].info.key, releaseStageTable()[std::size_t(i)].key);
        EXPECT_EQ(card->stages[i].state, ReleaseStageState::pending);
        EXPECT_FALSE(card->stages[i].at);
    }
    EXPECT_EQ(card->title(), QStringLiteral("Release 012345678"));
    EXPECT_EQ(card->statusLabel(), QStringLiteral("GO"));
    EXPECT_EQ(card->tone(), ReleaseCardTone::success);
    EXPECT_EQ(releaseCardToneName(card->tone()), QStringLiteral("success"));
    EXPECT_EQ(card->latestSha, kSha40);
    EXPECT_EQ(card->candidates, QStringList{kSha40});
    EXPECT_EQ(card->reply, (ThreadReplySummary{QStringLiteral("Wendo"), QString(), 0, 0}));

    message.messageType = MessageType::text;
    EXPECT_FALSE(ReleaseCardData::fromMessage(message)) << "a person's message is not trusted";
    message.actorKind = QStringLiteral("agent");
    EXPECT_TRUE(ReleaseCardData::fromMessage(message));
}

TEST(ReleaseCardData, RejectsCardsThatFailAcceptance)
{
    const std::vector<std::pair<const char*, Json>> cases{
        {"v missing", Json{{"sha", "abc"}, {"status", "go"}, {"stages", Json::array()}}},
        {"v as text", Json{{"v", "1"}, {"sha", "abc"}, {"status", "go"}, {"stages", Json::array()}}},
        {"v 2", Json{{"v", 2}, {"sha", "abc"}, {"status", "go"}, {"stages", Json::array()}}},
        {"empty sha", Json{{"v", 1}, {"sha", ""}, {"status", "go"}, {"stages", Json::array()}}},
        {"unknown status", Json{{"v", 1}, {"sha", "abc"}, {"status", "queued"}, {"stages", Json::array()}}},
        {"stages a map", Json{{"v", 1}, {"sha", "abc"}, {"status", "go"}, {"stages", Json::object()}}},
        {"stages missing", Json{{"v", 1}, {"sha", "abc"}, {"status", "go"}}},
    };
    for (const auto& [name, card] : cases)
        EXPECT_FALSE(readCard(card)) << name;
    EXPECT_FALSE(ReleaseCardData::fromMetadata(std::nullopt));
    EXPECT_FALSE(ReleaseCardData::fromMetadata(Json{{"release_card", "text"}}));
}

TEST(ReleaseCardData, ReadsOlderAndCurrentStageFormats)
{
    using S = ReleaseStageState;
    Json card = releaseCardBase();
    card["stages"] = stagesJson({{"staging_live", "done"}, {"review", "current"}});
    std::optional<ReleaseCardData> read = readCard(card);
    ASSERT_TRUE(read);
    EXPECT_EQ(statesOf(*read), (QList<S>{S::done, S::pending, S::done, S::current, S::current, S::current, S::pending,
                                         S::pending, S::pending, S::pending}));
    for (const ReleaseStage& stage : read->stages)
        EXPECT_FALSE(stage.at) << "older stages carry no times";

    // One key of the current format turns the whole list into the current format.
    card["stages"].push_back(Json{{"key", "plan"}, {"state", "failed"}});
    read = readCard(card);
    ASSERT_TRUE(read);
    EXPECT_EQ(statesOf(*read), (QList<S>{S::pending, S::pending, S::failed, S::pending, S::pending, S::pending,
                                         S::pending, S::pending, S::pending, S::pending}));

    // The first entry of a key wins; bad entries and unknown states are skipped or pending.
    card["stages"] = Json::array({5, Json{{"key", 3}}, Json{{"key", "walk"}, {"state", "done"}, {"at", "t1"}},
                                  Json{{"key", "walk"}, {"state", "failed"}, {"at", "t2"}},
                                  Json{{"key", "watch"}, {"state", "weird"}},
                                  Json{{"key", "dash0"}, {"state", "skipped"}, {"at", 7}}});
    read = readCard(card);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->stages[4].state, S::done);
    EXPECT_EQ(read->stages[4].at, QStringLiteral("t1"));
    EXPECT_EQ(read->stages[5].state, S::skipped);
    EXPECT_FALSE(read->stages[5].at);
    EXPECT_EQ(read->stages[9].state, S::pending);
}

TEST(ReleaseCardData, StageLineFollowsTheFirstFailedOrCurrentStage)
{
    Json card = releaseCardBase();
    card["status"] = "in_production";
    card["stages"] = stagesJson({{"merged", "done"}, {"deploy_staging", "done"}, {"plan", "failed"},
                                 {"test_data", "done"}, {"walk", "current"}});
    EXPECT_EQ(releaseStageLine(*readCard(card)), QStringLiteral("Stopped: Read PRs & plan tests"));

    card["stages"] = stagesJson({{"merged", "done"}, {"walk", "current"}, {"verdict", "failed"}});
    EXPECT_EQ(releaseStageLine(*readCard(card)), QStringLiteral("Next: Browser walk (Wendo)"));

    Json allDone = Json::array();
    for (const ReleaseStageInfo& info : releaseStageTable())
        allDone.push_back(Json{{"key", info.key}, {"state", "done"}});
    card["stages"] = allDone;
    EXPECT_EQ(releaseStageLine(*readCard(card)), QStringLiteral("In production"));
}

TEST(ReleaseCardData, ReadsOptionalPartsByTheirRules)
{
    Json card = releaseCardBase();
    card["sha"] = "abcdefghi";
    card["latest_sha"] = "";
    card["candidates"] = Json::array({"", 7, "abc"});
    card["branch"] = "main";
    card["commits_since_release"] = 1;
    card["now"] = "Walking flows";
    card["task_id"] = "";
    card["started_at"] = "2026-01-01";
    card["stop"] = Json{{"stage", "plan"},
                        {"reason", "No plan"},
                        {"action", Json{{"kind", "rerun_deploy"}, {"url", "https://ci.example/run/1"}}}};
    card["checks"] = Json::array({Json{{"key", "walk"}, {"result", "not_run"}, {"label", "Walk"}},
                                  Json{{"key", "lint"}, {"result", "passed"}},
                                  Json{{"key", "hold"}, {"result", "skipped"}},
                                  Json{{"key", "hold"}, {"result", "passed"}, {"detail", "ok"}}});
    card["links"] = Json::array({Json{{"label", "Run"}, {"url", "https://ci.example/1"}},
                                 Json{{"label", "Files"}, {"url", "ftp://files.example/x"}},
                                 Json{{"label", "Hostless"}, {"url", "https:///path"}},
                                 Json{{"label", ""}, {"url", "https://ci.example/2"}}});
    card["bug_tasks"] = Json::array({Json{{"task_id", ""}}, Json{{"task_id", "T1"}, {"title", "Crash"}}});
    card["in_release"] = Json::array({Json{{"kind", "pr"}, {"title", "Fix"}, {"state", "merged"}, {"number", 2.5}},
                                      Json{{"kind", "pr"}, {"title", "Add"}, {"state", "merged"}, {"number", 12},
                                           {"risk", ""}, {"local_ci", "green"}},
                                      Json{{"kind", "pr"}, {"title", ""}, {"state", "merged"}}});

    const std::optional<ReleaseCardData> read = readCard(card);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->shaShort(), QStringLiteral("abcdefghi"));
    EXPECT_EQ(read->latestSha, QStringLiteral("abcdefghi"));
    EXPECT_EQ(read->candidates, QStringList{QStringLiteral("abc")});
    EXPECT_EQ(read->subtitle, QStringLiteral("main · 1 commit since release"));
    EXPECT_FALSE(read->taskId);
    EXPECT_EQ(read->startedAt, QStringLiteral("2026-01-01"));
    EXPECT_EQ(read->reply, (ThreadReplySummary{QStringLiteral("Wendo"), QStringLiteral("Walking flows"), 0, 0}));

    ASSERT_TRUE(read->stop);
    EXPECT_EQ(read->stop->stageTitle, QStringLiteral("Read PRs & plan tests"));
    ASSERT_TRUE(read->stop->action);
    EXPECT_EQ(read->stop->action->label, QStringLiteral("Re-run deploy"));

    ASSERT_EQ(read->checks.size(), 2);
    EXPECT_EQ(read->checks[0].result, ReleaseCheckResult::notRun);
    EXPECT_EQ(releaseCheckResultWire(read->checks[0].result), QStringLiteral("not_run"));
    EXPECT_EQ(read->checks[1].key, QStringLiteral("hold"));

    ASSERT_EQ(read->links.size(), 1);
    EXPECT_EQ(read->links[0].label, QStringLiteral("Run"));
    ASSERT_EQ(read->bugTasks.size(), 1);
    EXPECT_EQ(read->bugTasks[0].title, QStringLiteral("Crash"));
    ASSERT_EQ(read->inRelease.size(), 2);
    EXPECT_FALSE(read->inRelease[0].number);
    EXPECT_EQ(read->inRelease[1].number, 12);
    EXPECT_FALSE(read->inRelease[1].risk);
    EXPECT_EQ(read->inRelease[1].localCi, QStringLiteral("green"));

    card["candidates"] = Json::array();
    EXPECT_TRUE(readCard(card)->candidates.isEmpty());
}

TEST(ReleaseCardData, SubtitleAndStopEdges)
{
    const std::vector<std::tuple<Json, Json, QString>> subtitles{
        {"main", 0, QStringLiteral("main · 0 commits since release")},
        {"main", -1, QStringLiteral("main")},
        {"main", 2.5, QStringLiteral("main")},
        {nullptr, 3, QStringLiteral("3 commits since release")},
        {"", nullptr, QString()},
    };
    for (const auto& [branch, count, expected] : subtitles) {
        Json card = releaseCardBase();
        card["branch"] = branch;
        card["commits_since_release"] = count;
        EXPECT_EQ(readCard(card)->subtitle, expected) << expected.toStdString();
    }

    Json card = releaseCardBase();
    card["stop"] = Json{{"stage", "deploy"}};
    EXPECT_FALSE(readCard(card)->stop);
    card["stop"] = Json{{"stage", "watch"}, {"action", Json{{"kind", "retry"}, {"url", "https://x.example"}}}};
    ASSERT_TRUE(readCard(card)->stop);
    EXPECT_FALSE(readCard(card)->stop->action);
    card["stop"] = Json{{"stage", "watch"}, {"action", Json{{"kind", "rollback"}, {"url", "javascript:alert(1)"}}}};
    EXPECT_FALSE(readCard(card)->stop->action);
}

TEST(ReleaseCardData, RawRoundTripsWithoutFactsAndEqualityIsByValue)
{
    Json card = releaseCardBase();
    card["extra"] = Json{{"kept", true}};
    card["facts"] = Json{{"secret", "not kept"}};
    card["reply"] = Json{{"sender", ""}, {"text", "hi"}, {"unread", 2}, {"replies", 3}};
    const std::optional<ReleaseCardData> read = readCard(card);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->raw.contains("facts"));
    EXPECT_EQ(read->raw["extra"], (Json{{"kept", true}}));
    EXPECT_EQ(read->reply, (ThreadReplySummary{QStringLiteral("Wendo"), QStringLiteral("hi"), 2, 3}));

    const std::optional<ReleaseCardData> again = readCard(read->raw);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *read);

    Json otherFacts = card;
    otherFacts["facts"] = Json{{"other", 1}};
    EXPECT_EQ(*readCard(otherFacts), *read);

    Json otherReplies = card;
    otherReplies["reply"]["replies"] = 4;
    EXPECT_NE(*readCard(otherReplies), *read);
}

TEST(ReleaseCardData, StageFillUsesThePackColours)
{
    const AppTokens tokens(ModernThemePack(), Brightness::Light);
    EXPECT_EQ(releaseStageFill(tokens, ReleaseStageState::done), tokens.colors.success);
    EXPECT_EQ(releaseStageFill(tokens, ReleaseStageState::current), tokens.color(ColorRole::Accent));
    EXPECT_EQ(releaseStageFill(tokens, ReleaseStageState::failed), tokens.colors.destructive);
    EXPECT_FALSE(releaseStageFill(tokens, ReleaseStageState::pending));
    EXPECT_FALSE(releaseStageFill(tokens, ReleaseStageState::skipped));
}

} // namespace tolvik
