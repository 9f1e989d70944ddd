#include "services/desktop_tracker/tracker_engine.h"

#include "services/time_tracking/time_entries_service.h"
#include "tracker_engine_script.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using tracker_script::clock;
using tracker_script::SpanCall;
using tracker_script::TrackerScript;

QString engineKeyOf(const char* app, const char* context = "")
{
    TrackerResource resource;
    resource.appId = QString::fromLatin1(app);
    resource.context = QString::fromLatin1(context);
    return resource.key();
}

// An activity placed on `task` that owns `app`'s window in `state`, as "activities.json" keeps it.
Json engineStoredActivity(const char* id, const char* task, const char* app, const char* state, const char* role = "primary")
{
    Json resource = Json::object();
    resource["kind"] = "window";
    resource["app_id"] = app;
    resource["app_name"] = app;
    resource["context"] = "";
    Json row = Json::object();
    row["resource"] = resource;
    row["role"] = role;
    row["states"] = Json::array({state});
    Json decision = Json::object();
    decision["task_id"] = task ? Json(task) : Json(nullptr);
    decision["not_work"] = false;
    decision["reason"] = "chosen";
    decision["suggestions"] = Json::array();
    Json activity = Json::object();
    activity["id"] = id;
    activity["decision"] = decision;
    activity["last_focus"] = "2026-03-02T08:00:00Z";
    activity["resources"] = Json::array({row});
    return activity;
}

QByteArray engineFile(const std::vector<Json>& activities)
{
    Json file = Json::object();
    file["activities"] = Json(activities);
    return QByteArray::fromStdString(file.dump());
}

TrackerMatchAnswer engineAnswer(std::optional<QString> task, QString reason = QStringLiteral("match"))
{
    TrackerMatchAnswer answer;
    answer.taskId = std::move(task);
    answer.reason = std::move(reason);
    return answer;
}

// ---- records and "activities.json"

TEST(TrackerEngineRecords, RunsAndStatesKeepTheNewestFifty)
{
    TrackerActivity activity;
    for (int i = 0; i < 60; ++i) {
        activity.addBlock(QStringLiteral("b%1").arg(i));
        activity.entryIds.insert(QStringLiteral("b%1").arg(i), QStringLiteral("e%1").arg(i));
    }
    ASSERT_EQ(activity.run.size(), 50);
    EXPECT_EQ(activity.run.first(), QStringLiteral("b10"));
    EXPECT_EQ(activity.entryIds.size(), 50);
    EXPECT_FALSE(activity.entryIds.contains(QStringLiteral("b9")));
    activity.addBlock(QStringLiteral("b30"));
    EXPECT_EQ(activity.run.last(), QStringLiteral("b59"));
    EXPECT_EQ(activity.lastEntryId(), QStringLiteral("e59"));

    TrackerOwned owned;
    for (int i = 0; i < 51; ++i)
        owned.judged(QStringLiteral("s%1").arg(i));
    EXPECT_EQ(owned.states.size(), 50);
    EXPECT_EQ(owned.states.first(), QStringLiteral("s1"));
    owned.judged(QStringLiteral("s5"));
    EXPECT_EQ(owned.states.size(), 50);
    EXPECT_EQ(owned.states.last(), QStringLiteral("s5"));

    // Written and read back: the last 50 blocks with their entries.
    const std::optional<TrackerActivity> back = TrackerActivity::fromJson([&] {
        TrackerActivity written = activity;
        written.id = QStringLiteral("a");
        written.resources.push_back(owned);
        return written.toJson();
    }());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->run, activity.run);
    EXPECT_EQ(back->entryIds, activity.entryIds);
    EXPECT_EQ(back->resources.at(0).states, owned.states);
}

TEST(TrackerEngineRecords, DecisionsWriteFiveSuggestionsAndSameAsIgnoresReasons)
{
    TrackerDecision decision{QStringLiteral("t1"), false, QStringLiteral("match"), {}};
    for (int i = 0; i < 7; ++i)
        decision.suggestions.push_back({QStringLiteral("s%1").arg(i), std::nullopt});
    const Json json = decision.toJson();
    EXPECT_EQ(json["suggestions"].size(), 5u);
    EXPECT_EQ(TrackerDecision::fromJson(json).suggestions.size(), 5u);
    EXPECT_EQ(TrackerDecision::fromJson(Json("x")), TrackerDecision::undecided());

    EXPECT_TRUE(decision.sameAs({QStringLiteral("t1"), false, QStringLiteral("chosen"), {}}));
    EXPECT_FALSE(decision.sameAs({QStringLiteral("t2"), false, std::nullopt, {}}));
    EXPECT_TRUE(TrackerDecision::notWorkDecision().sameAs({QStringLiteral("t9"), true, std::nullopt, {}}));
    EXPECT_TRUE(TrackerDecision::undecided().sameAs({}));
}

TEST(TrackerEngineRecords, IdleMinutesFromTheServerAreClamped)
{
    struct Case
    {
        qint64 minutes;
        qint64 seconds;
    };
    for (const Case& c : {Case{0, 60}, Case{500, 7200}, Case{5, 300}, Case{-3, 60}}) {
        TrackerConfig config;
        config.idleMinutes = c.minutes;
        const TrackerTiming timing = TrackerTiming().withConfig(config);
        EXPECT_EQ(timing.idle, c.seconds) << c.minutes;
        EXPECT_EQ(timing.settle, 60);
    }
    EXPECT_EQ(TrackerTiming().withConfig(TrackerConfig::fromJson(Json::object())).idle, 300);
}

TEST(TrackerEngineFile, LoadingSkipsWhatCannotBeReadAndDistrustsFallbacks)
{
    Json fallback = engineStoredActivity("fb", "t1", "com.editor", "x\n");
    fallback["decision"]["reason"] = "fallback";
    fallback["asked_evidence"] = 4;
    Json ended = engineStoredActivity("gone", "t1", "com.editor", "x\n");
    ended["ended"] = true;
    Json noRole = engineStoredActivity("roles", "t2", "com.editor", "x\n", "boss");
    noRole["resources"].push_back(noRole["resources"][0]);
    noRole["resources"][1]["resource"]["app_id"] = "com.mail";
    noRole["resources"][1].erase("role");
    noRole["resources"].push_back(Json::object({{"resource", 7}, {"role", "primary"}}));
    Json badFocus = engineStoredActivity("late", "t1", "com.editor", "x\n");
    badFocus["last_focus"] = "yesterday";

    TrackerScript script;
    script.engine.loadActivities(engineFile({fallback, ended, noRole, badFocus, Json(3)}));
    EXPECT_FALSE(script.engine.dirty());
    const TrackerActivity* loaded = script.engine.activity(QStringLiteral("fb"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->decision, TrackerDecision::undecided());
    EXPECT_EQ(loaded->askedEvidence, 0);
    EXPECT_FALSE(script.engine.activity(QStringLiteral("gone")));
    EXPECT_FALSE(script.engine.activity(QStringLiteral("late")));
    const TrackerActivity* roles = script.engine.activity(QStringLiteral("roles"));
    ASSERT_TRUE(roles);
    ASSERT_EQ(roles->resources.size(), 2u);
    EXPECT_EQ(roles->resources[0].role, TrackerRole::secondary);
    EXPECT_EQ(roles->resources[1].role, TrackerRole::secondary);

    // Text that is not a file of activities leaves the engine empty and running.
    for (const char* text : {"", "{", "[]", "{\"activities\":{}}", "{\"activities\":[null,1,\"x\"]}"}) {
        TrackerScript other;
        other.engine.loadActivities(QByteArrayView(text));
        EXPECT_TRUE(other.engine.activities().empty()) << text;
        other.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\nticks 30"));
        EXPECT_TRUE(other.engine.counts());
    }
}

TEST(TrackerEngineFile, EncodingWritesTheLiveActivitiesInTheirKeyOrder)
{
    TrackerScript script;
    script.engine.loadActivities(engineFile({engineStoredActivity("a1", "t1", "com.editor", "x\n")}));
    const QByteArray text = script.engine.encodeActivities();
    EXPECT_FALSE(script.engine.dirty());
    const Json file = *parseJson(QByteArrayView(text));
    const Json& activity = file["activities"][0];
    std::vector<std::string> keys;
    for (auto it = activity.begin(); it != activity.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "decision", "last_focus", "agent", "ended", "asked_evidence", "resources", "run",
                                              "entry_ids"}));
    EXPECT_EQ(activity["resources"][0]["role"], "primary");
    // What is written reads back to the same text.
    TrackerScript again;
    again.engine.loadActivities(text);
    EXPECT_EQ(again.engine.encodeActivities(), text);
}

// ---- fronts and resources

TEST(TrackerEngineFront, TheFrontResourceFollowsTheLevel)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.browser 'Browser'\nurl 'https://docs.example/a'\ntitle 'Guide'"));
    TrackerResource site = *script.engine.frontResource();
    EXPECT_EQ(site.kind, TrackerResourceKind::Site);
    EXPECT_EQ(site.context, QStringLiteral("docs.example"));
    EXPECT_EQ(site.label, QStringLiteral("docs.example"));
    EXPECT_EQ(site.title, QStringLiteral("Guide"));

    // An unjudged site reads hide: a window of the browser, nothing of the page.
    script.run(QStringLiteral("at +5 s url 'https://unknown.example/page'"));
    EXPECT_EQ(script.engine.frontLevel(), TrackerLevel::hide);
    const TrackerResource hidden = *script.engine.frontResource();
    EXPECT_EQ(hidden.kind, TrackerResourceKind::Window);
    EXPECT_EQ(hidden.appId, QStringLiteral("com.browser"));
    EXPECT_FALSE(hidden.title);
    EXPECT_FALSE(hidden.label);
    EXPECT_FALSE(hidden.folder);
    EXPECT_FALSE(hidden.branch);

    script.run(QStringLiteral("at +5 s own\nfocus t42 none"));
    EXPECT_EQ(script.engine.frontResource()->context, QStringLiteral("task:t42"));
    EXPECT_FALSE(script.engine.frontResource()->label);
    script.run(QStringLiteral("focus none r7"));
    EXPECT_EQ(script.engine.frontResource()->context, QStringLiteral("room:r7"));
    EXPECT_FALSE(script.engine.frontResource()->folder);
}

TEST(TrackerEngineFront, TheFirstTitleNamesTheSpanSinceTheSwitch)
{
    TrackerScript script;
    script.run(QStringLiteral(R"(
        at 10:00:00 app com.editor 'Editor'
        at +2 s title 'notes.txt'
        ticks 60
        at 10:01:30 app com.mail 'Mail'
    )"));
    std::vector<SpanCall> editor;
    for (const auto& span : script.spans)
        if (span.resource.appId == QStringLiteral("com.editor"))
            editor.push_back(span);
    ASSERT_EQ(editor.size(), 1u);
    EXPECT_EQ(editor[0].from, clock(10, 0));
    EXPECT_EQ(editor[0].to, clock(10, 1, 30));
    EXPECT_EQ(editor[0].resource.title, QStringLiteral("notes.txt"));
}

TEST(TrackerEngineFront, TheTrackerWindowKeepsTheAppTheUserCameFrom)
{
    TrackerScript script;
    script.run(QStringLiteral(R"(
        at 10:00:00 app com.browser 'Browser'
        url 'https://docs.example/a'
        title 'Guide'
        at 10:01:00 own
        at +1 s title 'Tracker'
    )"));
    EXPECT_EQ(script.engine.frontResource()->context, QStringLiteral("docs.example"));
    EXPECT_TRUE(script.engine.counts());
    const QString clientId = *script.engine.openClientId();
    script.run(QStringLiteral("at +30 s title 'Tracker'\nticks 20"));
    EXPECT_EQ(script.engine.frontResource()->context, QStringLiteral("docs.example"));
    EXPECT_EQ(script.engine.openClientId(), clientId);

    // The main window: the product becomes the front, the browser's time ran until then.
    script.run(QStringLiteral("at 10:02:00 title 'Inbox'"));
    EXPECT_EQ(script.engine.frontResource()->appId, tracker_script::kOwnApp);
    qint64 browserSeconds = 0;
    for (const auto& span : script.spans)
        if (span.resource.kind == TrackerResourceKind::Site)
            browserSeconds += span.to.microsSince(span.from) / 1000000;
    EXPECT_EQ(browserSeconds, 120);
}

TEST(TrackerEngineFront, TheTrackerWindowOverTheProductsMainWindowIsIgnored)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 own\ntitle 'Inbox'\nat +5 s title 'Tracker'"));
    EXPECT_EQ(script.engine.frontResource()->title, QStringLiteral("Inbox"));
    EXPECT_TRUE(script.engine.counts());

    // The product with no earlier front: the tracker window is ignored, the span closes.
    TrackerScript alone;
    alone.run(QStringLiteral("at 10:00:00 own\nat +5 s title 'Tracker'"));
    EXPECT_FALSE(alone.engine.counts());
    EXPECT_FALSE(alone.engine.openSpan());
}

// ---- absence

TEST(TrackerEngineAbsence, IdlePastTheThresholdEndsTheBlockAtTheLastInput)
{
    TrackerScript script;
    script.run(QStringLiteral(R"(
        at 10:00:00 app com.editor 'Editor'
        title 'notes.txt'
        ticks 600
        idle 290
        at +10 s idle 301
    )"));
    ASSERT_TRUE(script.engine.away());
    const Instant start = script.now().plusMicros(-301ll * 1000000);
    ASSERT_FALSE(script.latest.empty());
    const TrackerBlock& block = script.latest.begin()->second;
    EXPECT_EQ(block.endedAt, start);
    EXPECT_EQ(block.apps.at(0).spans.back().second, start);

    // Input again comes back at the last input; a new block opens there.
    script.run(QStringLiteral("at +60 s idle 20"));
    EXPECT_FALSE(script.engine.away());
    EXPECT_EQ(script.engine.openSpan()->from, script.now().plusMicros(-20ll * 1000000));
}

TEST(TrackerEngineAbsence, TheMicrophoneKeepsTheUserPresent)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.chat 'Chat'\nmic on"));
    for (int minute = 1; minute <= 20; ++minute)
        script.run(QStringLiteral("at 10:%1:00 idle %2").arg(minute, 2, 10, QLatin1Char('0')).arg(minute * 60));
    EXPECT_FALSE(script.engine.away());
    // Idle is measured from the moment the microphone went off.
    script.run(QStringLiteral("at 10:20:00 mic off\nat 10:24:00 idle 1440"));
    EXPECT_FALSE(script.engine.away());
    script.run(QStringLiteral("at 10:25:00 idle 1500"));
    EXPECT_TRUE(script.engine.away());
    EXPECT_EQ(script.latest.begin()->second.endedAt, clock(10, 20));
}

TEST(TrackerEngineAbsence, ALockedScreenComesBackOnlyWhenUnlocked)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\nat 10:05:00 lock\nat +5 s idle 0\nat +5 s mic on\nat +5 s app com.mail 'Mail'"));
    EXPECT_TRUE(script.engine.away());
    EXPECT_FALSE(script.engine.openSpan());
    script.run(QStringLiteral("at 10:06:00 unlock"));
    EXPECT_FALSE(script.engine.away());
    EXPECT_EQ(script.engine.openSpan()->from, clock(10, 6));
}

// ---- privacy

TEST(TrackerEnginePrivacy, NeverTrackedFrontsRecordNothing)
{
    struct Case
    {
        const char* name;
        const char* script;
    };
    const std::vector<Case> cases = {
        {"private window", "at 10:00:00 app com.browser 'Browser'\nurl 'https://docs.example/a' private\ntitle 'Secret'"},
        {"never app", "at 10:00:00 app com.secret 'Secret'\ntitle 'Diary'"},
        {"never site", "at 10:00:00 app com.browser 'Browser'\nurl 'https://private.example/x'\ntitle 'Mine'"},
        {"instants out of order", "at 10:00:00 app com.secret 'Secret'\nat 09:59:00 title 'Diary'\nat 09:58:00 idle 0\n"
                                  "at 09:57:00 tick\nat 09:59:30 mic on\nat 09:50:00 mic off"},
    };
    for (const Case& c : cases) {
        TrackerScript script;
        script.run(QString::fromLatin1(c.script));
        script.run(QStringLiteral("ticks 50\nat +1 s folder main ~/x\nat +1 s title 'Other'\nticks 5\nwindows com.secret:'Diary'"));
        EXPECT_TRUE(script.spans.empty()) << c.name;
        EXPECT_TRUE(script.details.empty()) << c.name;
        EXPECT_TRUE(script.engine.steps().empty()) << c.name;
        EXPECT_TRUE(script.engine.recentSince(clock(0, 0), script.now()).empty()) << c.name;
        EXPECT_TRUE(script.handed.empty()) << c.name;
        EXPECT_TRUE(script.matchRequests().empty()) << c.name;
        script.run(QStringLiteral("at +5 s stop"));
        EXPECT_TRUE(script.spans.empty()) << c.name;
    }
}

TEST(TrackerEnginePrivacy, HiddenFrontsCountWithoutTheirTexts)
{
    TrackerScript script;
    script.run(QStringLiteral(R"(
        at 10:00:00 app com.hidden 'Hidden'
        title 'Plans for Tuesday'
        folder secret-branch ~/code/x
        ticks 120
        at +1 s title 'More plans'
        ticks 30
        at +1 s app com.editor 'Editor'
    )"));
    ASSERT_FALSE(script.spans.empty());
    for (const auto& span : script.spans) {
        EXPECT_FALSE(span.resource.title);
        EXPECT_FALSE(span.resource.branch);
    }
    ASSERT_FALSE(script.engine.steps().empty());
    for (const TrackerStep& step : script.engine.steps()) {
        EXPECT_FALSE(step.title);
        EXPECT_FALSE(step.url);
        EXPECT_FALSE(step.branch);
    }
    EXPECT_TRUE(script.details.empty());
    for (const TrackerMatchRequest& request : script.matchRequests()) {
        EXPECT_FALSE(request.resource.title);
        for (const TrackerStep& step : request.recent)
            EXPECT_FALSE(step.title);
    }
}

TEST(TrackerEnginePrivacy, ANeverFrontEndsTheStretchAfterSettle)
{
    for (int seconds : {59, 60, 90}) {
        TrackerScript script;
        script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'a.txt'\nticks 120"));
        const QString clientId = *script.engine.openClientId();
        script.run(QStringLiteral("at 10:02:00 app com.secret 'Secret'\nat 10:02:%1 tick").arg(seconds % 60, 2, 10, QLatin1Char('0')));
        if (seconds >= 60)
            script.run(QStringLiteral("at 10:02:00\nat +%1 s tick").arg(seconds));
        script.run(QStringLiteral("at +1 s app com.editor 'Editor'\ntitle 'a.txt'"));
        if (seconds < 60) {
            EXPECT_EQ(script.engine.openClientId(), clientId) << seconds;
            EXPECT_FALSE(script.latest.at(clientId).endedAt) << seconds;
        } else {
            EXPECT_NE(script.engine.openClientId(), clientId) << seconds;
            EXPECT_EQ(script.latest.at(clientId).endedAt, clock(10, 2)) << seconds;
        }
    }
}

TEST(TrackerEnginePrivacy, NoHandedOverBlockHoldsATitleOrAddress)
{
    TrackerScript script;
    script.run(QStringLiteral(R"(
        at 10:00:00 app com.browser 'Browser'
        url 'https://docs.example/secret-path?q=word'
        title 'TitleWord'
        ticks 200
        at +1 s app com.editor 'Editor'
        title 'Budget.xlsx — EditorWord'
        folder branchword ~/repo
        ticks 200
        at +1 s stop
    )"));
    ASSERT_FALSE(script.handed.empty());
    for (const TrackerBlock& block : script.handed) {
        const QString text = QString::fromStdString(block.toJson().dump());
        for (const char* word : {"TitleWord", "secret-path", "https://", "EditorWord", "Budget", "branchword"})
            EXPECT_FALSE(text.contains(QLatin1String(word))) << word << " in " << text.toStdString();
    }
}

TEST(TrackerEnginePrivacy, AResourceTheRulesNowMakeNeverIsNeverAskedAbout)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 30"));
    ASSERT_TRUE(script.engine.pendingKey());
    const TrackerRules never({{QStringLiteral("com.editor"), QStringLiteral("macos"), std::nullopt, TrackerLevel::never, false}}, {});
    script.engine.setPrivacy(script.now(), TrackerPrivacy(never, {}, TrackerOwn()));
    const size_t spansBefore = script.spans.size();
    script.run(QStringLiteral("ticks 120\nat +1 s title 'other.txt'\nticks 30"));
    EXPECT_TRUE(script.matchRequests().empty());
    EXPECT_EQ(script.spans.size(), spansBefore);
    EXPECT_FALSE(script.engine.openClientId());
    // The stretch ended when the rules changed; nothing after that instant was handed over.
    ASSERT_EQ(script.handed.size(), 1u);
    EXPECT_EQ(script.handed[0].endedAt, clock(10, 0, 30));
}

// ---- spans and blocks

TEST(TrackerEngineBlocks, TouchingSpansJoinAndTheFiveHundredFirstMergesTheSmallestGap)
{
    TrackerScript script;
    script.run(QStringLiteral("at 09:00:00 app com.editor 'Editor'\ntitle 'a'\nticks 60\nat 09:05:00 title 'b'\nat 09:07:00 app com.mail 'Mail'\ntick"));
    const QString first = *script.engine.openClientId();
    EXPECT_EQ(script.spansOf(first, QStringLiteral("com.editor")), (std::vector<TrackerSpan>{{clock(9, 0), clock(9, 7)}}));

    // 501 editor spans 5 s long, 10 s apart except two 3 s gaps: the earlier pair merges.
    TrackerScript many;
    // A stretch with an activity first: the switching apps never settle, the stretch runs on.
    many.run(QStringLiteral("at 08:58:00 app com.chat 'Chat'\ntitle 'General'\nticks 60\nat 09:00:00 app com.editor 'Editor'"));
    for (int i = 0; i < 500; ++i) {
        const int gap = (i == 100 || i == 200) ? 3 : 10;
        many.run(QStringLiteral("at +5 s app com.mail 'Mail'\nat +%1 s app com.editor 'Editor'").arg(gap));
    }
    many.run(QStringLiteral("at +5 s app com.mail 'Mail'\ntick"));
    const std::vector<TrackerSpan> spans = many.spansOf(*many.engine.openClientId(), QStringLiteral("com.editor"));
    ASSERT_EQ(spans.size(), 500u);
    EXPECT_EQ(spans[100].second.microsSince(spans[100].first), 13ll * 1000000);
    EXPECT_EQ(spans[199].second.microsSince(spans[199].first), 5ll * 1000000);
}

TEST(TrackerEngineBlocks, ACutEndsSpansAtTheCutAndLeavesOutLaterOnes)
{
    TrackerScript script;
    script.run(QStringLiteral(R"(
        at 09:58:00 app com.editor 'Editor'
        title 'a'
        at 10:00:00 app com.mail 'Mail'
        at 10:03:00 app com.editor 'Editor'
        title 'a'
        tick
    )"));
    const QString open = *script.engine.openClientId();
    ASSERT_TRUE(script.engine.cutBlock(open, clock(10, 0)));
    const TrackerBlock& cut = script.latest.at(open);
    EXPECT_EQ(cut.endedAt, clock(10, 0));
    ASSERT_EQ(cut.apps.size(), 1u);
    EXPECT_EQ(cut.apps[0].spans, (std::vector<TrackerSpan>{{clock(9, 58), clock(10, 0)}}));
    const QString next = *script.engine.openClientId();
    EXPECT_EQ(script.latest.at(next).resumedFromClientId, open);
    EXPECT_EQ(script.spansOf(next, QStringLiteral("com.mail")), (std::vector<TrackerSpan>{{clock(10, 0), clock(10, 3)}}));
    EXPECT_FALSE(script.engine.cutBlock(open, clock(10, 4)));

    // A span across the cut is split between the two blocks.
    TrackerScript across;
    across.run(QStringLiteral("at 09:58:00 app com.editor 'Editor'\ntitle 'a'\nat 09:59:00 tick\nat 10:03:00 title 'b'\ntick"));
    const QString id = *across.engine.openClientId();
    ASSERT_TRUE(across.engine.cutBlock(id, clock(10, 0)));
    EXPECT_EQ(across.latest.at(id).apps.at(0).spans, (std::vector<TrackerSpan>{{clock(9, 58), clock(10, 0)}}));
    EXPECT_EQ(across.spansOf(*across.engine.openClientId(), QStringLiteral("com.editor")).front(),
              (TrackerSpan{clock(10, 0), clock(10, 3)}));
}

TEST(TrackerEngineBlocks, AHeldTimerKeepsItsTaskOutOfTheBlocks)
{
    // Held before the first hand-over: nothing of the stretch is ever uploaded.
    TrackerScript script;
    script.engine.loadActivities(engineFile({engineStoredActivity("a1", "t1", "com.editor", "notes.txt\n")}));
    script.run(QStringLiteral("at 10:00:00 held t1\napp com.editor 'Editor'\ntitle 'notes.txt'\nticks 300\nstop"));
    EXPECT_TRUE(script.handed.empty());

    // Held after uploading: cut there; the block after the timer resumes from the uploaded one.
    TrackerScript later;
    later.engine.loadActivities(engineFile({engineStoredActivity("a1", "t1", "com.editor", "notes.txt\n")}));
    later.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'notes.txt'\nticks 120"));
    const QString uploaded = *later.engine.openClientId();
    later.run(QStringLiteral("held t1\nticks 300"));
    EXPECT_EQ(later.latest.at(uploaded).endedAt, clock(10, 2));
    EXPECT_EQ(later.latest.size(), 1u);
    later.run(QStringLiteral("held\nticks 60"));
    ASSERT_EQ(later.latest.size(), 2u);
    const QString resumed = *later.engine.openClientId();
    EXPECT_EQ(later.latest.at(resumed).resumedFromClientId, uploaded);
    EXPECT_EQ(later.latest.at(resumed).startedAt, clock(10, 7));
}

TEST(TrackerEngineBlocks, PruningKeepsTheNewestHundredAndTheStepsOfHalfAnHour)
{
    std::vector<Json> stored;
    for (int i = 0; i < 101; ++i) {
        Json activity = engineStoredActivity(QStringLiteral("a%1").arg(i).toUtf8().constData(), "t1", "com.editor", "x\n");
        activity["last_focus"] = formatWireTime(clock(8, 0, i)).toStdString();
        stored.push_back(activity);
    }
    TrackerScript script;
    script.engine.loadActivities(engineFile(stored));
    script.run(QStringLiteral("at 09:00:00 tick"));
    EXPECT_EQ(script.engine.activities().size(), 100u);
    EXPECT_FALSE(script.engine.activity(QStringLiteral("a0")));
    EXPECT_TRUE(script.engine.dirty());

    TrackerScript steps;
    steps.run(QStringLiteral("at 09:00:00 app com.editor 'Editor'"));
    for (int i = 0; i < 450; ++i)
        steps.run(QStringLiteral("at +2 s title 'w%1'").arg(i));
    EXPECT_EQ(steps.engine.steps().size(), 400u); // bounded before any tick trims them
    steps.run(QStringLiteral("tick"));
    ASSERT_EQ(steps.engine.steps().size(), 400u);
    EXPECT_EQ(steps.engine.steps().back().title, QStringLiteral("w448"));
    EXPECT_EQ(steps.engine.recentSince(clock(0, 0), steps.now()).size(), 200u);
    steps.run(QStringLiteral("at +31 min tick"));
    EXPECT_TRUE(steps.engine.steps().empty());
}

// ---- windows

TEST(TrackerEngineWindows, TheFirstReportDropsClosedWindowsAndLaterOnesOnlySeenOnes)
{
    TrackerScript script;
    Json both = engineStoredActivity("a1", "t1", "com.editor", "x\n");
    both["resources"].push_back(both["resources"][0]);
    both["resources"][1]["resource"]["app_id"] = "com.mail";
    both["resources"][1]["role"] = "secondary";
    script.engine.loadActivities(engineFile({both}));
    script.run(QStringLiteral("at 10:00:00 windows com.mail:'Inbox'"));
    const TrackerActivity* activity = script.engine.activity(QStringLiteral("a1"));
    ASSERT_EQ(activity->resources.size(), 1u);
    EXPECT_EQ(activity->resources[0].resource.appId, QStringLiteral("com.mail"));
    // The primary window went: the server is asked whether the activity ended.
    ASSERT_EQ(script.requests.size(), 1u);
    const auto& judge = std::get<TrackerJudgeRequest>(script.requests[0]);
    EXPECT_EQ(judge.activityId, QStringLiteral("a1"));
    EXPECT_EQ(judge.change, QStringLiteral("closed"));

    // Not seen open since: a later report keeps it; seen and then gone: removed.
    TrackerScript later;
    later.engine.loadActivities(engineFile({engineStoredActivity("a1", "t1", "com.editor", "x\n")}));
    later.run(QStringLiteral("at 10:00:00 windows com.editor:''"));
    EXPECT_EQ(later.engine.activity(QStringLiteral("a1"))->resources.size(), 1u);
    later.run(QStringLiteral("at +10 s windows com.mail:'Inbox'"));
    EXPECT_TRUE(later.engine.activity(QStringLiteral("a1"))->resources.empty());
}

// ---- asking

TEST(TrackerEngineAsking, FailuresBackOffAndOneAnswerResets)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 60"));
    ASSERT_EQ(script.asked.size(), 1u);
    std::vector<qint64> waits;
    for (int failures = 0; failures < 7; ++failures) {
        const auto [at, request] = script.asked.back();
        script.engine.matched(request.id, std::nullopt, at);
        const size_t before = script.asked.size();
        // Answers for questions no longer awaited change nothing.
        script.engine.matched(QStringLiteral("unknown"), engineAnswer(QStringLiteral("t1")), at);
        while (script.asked.size() == before)
            script.run(QStringLiteral("at +1 s tick"));
        waits.push_back(script.asked.back().first.microsSince(at) / 1000000);
    }
    EXPECT_EQ(waits, (std::vector<qint64>{30, 60, 120, 240, 480, 600, 600}));

    // An answer resets the wait: the one more ask comes 60 s later, its failure waits 30 s.
    const auto [at, request] = script.asked.back();
    script.engine.matched(request.id, engineAnswer(std::nullopt, QStringLiteral("none")), at);
    const size_t before = script.asked.size();
    script.run(QStringLiteral("at +60 s tick"));
    ASSERT_EQ(script.asked.size(), before + 1);
    script.engine.matched(script.asked.back().second.id, std::nullopt, script.now());
    script.run(QStringLiteral("at +29 s tick"));
    EXPECT_EQ(script.asked.size(), before + 1);
    script.run(QStringLiteral("at +1 s tick"));
    EXPECT_EQ(script.asked.size(), before + 2);
}

TEST(TrackerEngineAsking, AQuestionSendsTheFirstFiftyDistinctAddresses)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.browser 'Browser'\nurl 'https://docs.example/p0'\ntitle 'Docs'"));
    for (int i = 1; i < 60; ++i)
        script.run(QStringLiteral("at +1 s url 'https://docs.example/p%1'").arg(i));
    script.run(QStringLiteral("at +1 s url 'https://docs.example/p3'\nticks 60"));
    const std::vector<TrackerMatchRequest> asked = script.matchRequests();
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(asked[0].urls.size(), 50);
    EXPECT_EQ(asked[0].urls.first(), QStringLiteral("https://docs.example/p0"));
    EXPECT_EQ(asked[0].urls.last(), QStringLiteral("https://docs.example/p49"));
    const TrackerMatchQuery query = asked[0].query();
    EXPECT_EQ(query.resource["kind"], "site");
    EXPECT_EQ(query.recent.size(), asked[0].recent.size());
}

TEST(TrackerEngineAsking, NotWorkForAnUnplacedActivityReassignsItsLastEntry)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 60"));
    ASSERT_EQ(script.asked.size(), 1u);
    const TrackerMatchRequest request = script.asked[0].second;
    ASSERT_TRUE(request.activityId);
    script.engine.entryIdFor(*script.engine.openClientId(), QStringLiteral("e1"));
    script.engine.matched(request.id, engineAnswer(std::nullopt, QStringLiteral("not_work")), script.now());
    script.run(QStringLiteral("tick"));
    const TrackerActivity* activity = script.engine.activity(*request.activityId);
    EXPECT_TRUE(activity->decision.notWork);
    EXPECT_FALSE(activity->decision.reason);
    const std::vector<TrackerReassignRequest> reassigns = script.reassignRequests();
    ASSERT_EQ(reassigns.size(), 1u);
    EXPECT_EQ(reassigns[0].entryId, QStringLiteral("e1"));
    EXPECT_TRUE(reassigns[0].notWork);
    EXPECT_TRUE(reassigns[0].wholeRun);
    EXPECT_TRUE(script.latest.at(*script.engine.openClientId()).notWork);
}

TEST(TrackerEngineAsking, AnAnswerAfterTheUserMovedOnDoesNotSwitchTheStretch)
{
    TrackerScript script;
    script.engine.loadActivities(engineFile({engineStoredActivity("x", "t1", "com.editor", "old.txt\n")}));
    script.run(QStringLiteral(R"(
        at 10:00:00 app com.mail 'Mail'
        title 'Inbox'
        ticks 60
    )"));
    ASSERT_EQ(script.asked.size(), 1u);
    script.engine.matched(script.asked[0].second.id, engineAnswer(std::nullopt, QStringLiteral("none")), script.now());
    const QString mailBlock = *script.engine.openClientId();
    // An editor window the stored activity knows in another state: held back and asked about.
    script.run(QStringLiteral("at 10:02:00 app com.editor 'Editor'\ntitle 'new.txt'\nticks 60"));
    ASSERT_EQ(script.asked.size(), 2u);
    const TrackerMatchRequest question = script.asked[1].second;
    EXPECT_FALSE(question.activityId);
    EXPECT_EQ(question.resourceKey, engineKeyOf("com.editor"));
    script.run(QStringLiteral("at +5 s app com.chat 'Chat'\ntitle 'General'"));
    const std::optional<QString> pendingBefore = script.engine.pendingKey();
    script.engine.matched(question.id, engineAnswer(QStringLiteral("t1")), script.now());
    EXPECT_EQ(script.engine.openClientId(), mailBlock);
    EXPECT_EQ(script.engine.pendingKey(), pendingBefore);
    const TrackerActivity* owner = script.engine.activity(QStringLiteral("x"));
    const TrackerOwned* owned = owner->entry(engineKeyOf("com.editor"));
    ASSERT_TRUE(owned);
    EXPECT_TRUE(owned->states.contains(QStringLiteral("new.txt\n")));
}

TEST(TrackerEngineAsking, ASharedReaskMergesIntoTheActivityItSplitFrom)
{
    TrackerScript script;
    script.engine.loadActivities(engineFile({engineStoredActivity("x", "t1", "com.editor", "plan.txt\n")}));
    script.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'plan.txt'\nticks 90\nat +1 s app com.mail 'Mail'\ntitle 'Inbox'\nticks 60"));
    ASSERT_EQ(script.asked.size(), 1u);
    const TrackerMatchRequest request = script.asked[0].second;
    ASSERT_TRUE(request.activityId);
    const QString split = *request.activityId;
    TrackerMatchAnswer answer = engineAnswer(std::nullopt, QStringLiteral("none"));
    answer.role = QStringLiteral("shared");
    script.engine.matched(request.id, answer, script.now());
    EXPECT_TRUE(script.engine.activity(split)->ended);
    const TrackerActivity* target = script.engine.activity(QStringLiteral("x"));
    EXPECT_EQ(target->entry(engineKeyOf("com.mail"))->role, TrackerRole::shared);
    EXPECT_EQ(script.latest.at(*script.engine.openClientId()).taskId, QStringLiteral("t1"));
    // The ended activity is not written.
    const QByteArray text = script.engine.encodeActivities();
    EXPECT_FALSE(text.contains(split.toUtf8()));
    EXPECT_TRUE(text.contains("\"x\""));
}


TEST(TrackerEngineAsking, ThePaneTaskAndPersonalRepositoriesPlaceWithoutAsking)
{
    // The product's window showing a task for 60 s: the stretch is cut where the task came forward.
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 app com.mail 'Mail'\ntitle 'Inbox'\nticks 60\nat 10:01:05 own\ntitle 'Main'\nfocus t7 none\nticks 70"));
    const TrackerActivity* inside = nullptr;
    for (const TrackerActivity* activity : script.engine.activities())
        if (activity->decision.taskId == QStringLiteral("t7"))
            inside = activity;
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->decision.reason, QStringLiteral("inside"));
    const TrackerBlock& open = script.latest.at(*script.engine.openClientId());
    EXPECT_EQ(open.taskId, QStringLiteral("t7"));
    EXPECT_EQ(open.startedAt, clock(10, 1, 5));
    EXPECT_EQ(script.matchRequests().size(), 1u); // only the mail window was asked about

    TrackerScript diary;
    diary.run(QStringLiteral("at 10:00:00 app com.editor 'Editor'\ntitle 'today.md'\nfolder main ~/diary\nticks 70"));
    EXPECT_TRUE(diary.latest.at(*diary.engine.openClientId()).notWork);
    EXPECT_TRUE(diary.matchRequests().empty());
}

TEST(TrackerEngineFront, TheTrackerWindowSetsThePendingResourceAsideWithItsTimes)
{
    TrackerScript script;
    script.run(QStringLiteral("at 10:00:00 own\ntitle 'Inbox'\nat 10:00:30 app com.editor 'Editor'\ntitle 'plan.txt'"));
    ASSERT_EQ(script.engine.pendingKey(), engineKeyOf("com.editor"));
    // The tracker window over the editor: the editor goes on counting and its watch keeps the
    // instant it began, so it settles 60 s after 10:00:30, not after the tracker window came.
    script.run(QStringLiteral("at 10:00:50 own\nat +1 s title 'Tracker'"));
    EXPECT_EQ(script.engine.frontResource()->appId, QStringLiteral("com.editor"));
    script.run(QStringLiteral("at 10:01:29 tick"));
    EXPECT_TRUE(script.matchRequests().empty());
    script.run(QStringLiteral("at 10:01:31 tick"));
    EXPECT_EQ(script.engine.pendingKey(), std::nullopt);
    ASSERT_EQ(script.matchRequests().size(), 1u);
    EXPECT_EQ(script.matchRequests()[0].resourceKey, engineKeyOf("com.editor"));
}

} // namespace
} // namespace tolvik
