// The references a tracker question sends for its chips, and the limits of one question.
#include "providers/time_tracking/tracker_questions.h"

#include "models/time_tracking/tracker_view.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TrackerQuestions, TextsAreCutWithoutSplittingACharacter)
{
    const QString long600(600, QLatin1Char('a'));
    EXPECT_EQ(trackerClip(long600, 500).size(), 500);
    // Unit 500 opens a surrogate pair: the cut leaves it out whole.
    const QString pair = QString(499, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    EXPECT_EQ(trackerClip(pair, 500), QString(499, QLatin1Char('a')));
    EXPECT_EQ(trackerClip(QStringLiteral("short"), 500), QStringLiteral("short"));

    TrackerChip blank{QStringLiteral("  "), TrackerChipKind::window, QStringLiteral("r1"), QString()};
    const Json ref = trackerChipRef(blank, {}, TrackerChipSources{});
    EXPECT_EQ(ref["app_name"], "A window");
    EXPECT_EQ(ref["label"], "A window");
    TrackerChip labelled{long600, TrackerChipKind::app, QStringLiteral("r1"), QStringLiteral("Code")};
    EXPECT_EQ(trackerChipRef(labelled, {}, TrackerChipSources{})["label"].get<std::string>().size(), 500u);
}

TEST(TrackerQuestions, TimedChipsMoveTheirEntriesSpansAndUntimedOnesNameEntriesByTitle)
{
    const Instant at = Instant::fromSeconds(1714557600);
    std::vector<TimeEntry> week;
    QStringList ids;
    for (int i = 0; i < 150; ++i) {
        TimeEntry entry;
        entry.id = QStringLiteral("e%1").arg(i);
        entry.clientId = QStringLiteral("c%1").arg(i);
        entry.startedAt = at.plusMicros(qint64(i) * 600'000'000);
        entry.endedAt = entry.startedAt.plusMicros(300'000'000);
        entry.running = i == 149;
        week.push_back(entry);
        ids.append(entry.id);
    }
    TrackerChipSources sources;
    sources.windowsOf = [](const TimeEntry& entry) {
        TrackerLocalWindow window;
        window.appName = QStringLiteral("Code");
        window.key = QStringLiteral("w-1");
        window.states = {TrackerLocalDetails::State{QStringLiteral("main.cpp"), {TrackerSpan(entry.startedAt, *entry.endedAt)}}};
        return std::vector<TrackerLocalWindow>{window};
    };
    sources.titlesOf = [](const QString& clientId) {
        return clientId == QLatin1String("c3") ? QStringList{QStringLiteral("Inbox")} : QStringList{};
    };
    TrackerChip app{QStringLiteral("Editor"), TrackerChipKind::app, QStringLiteral("r1"), QStringLiteral("Code")};
    app.timed = true;
    app.entryIds = ids;
    const Json ref = trackerChipRef(app, week, sources);
    ASSERT_EQ(ref["entry_ids"].size(), 100u);
    EXPECT_EQ(ref["entry_ids"][0], "e50") << "the last 100 ids";
    EXPECT_EQ(ref["moves"].size(), 149u) << "every ended entry of the week moves; the running one does not";
    EXPECT_EQ(ref["moves"][0]["spans"].size(), 1u);
    EXPECT_FALSE(ref.contains("untimed"));

    TrackerChip untimed{QStringLiteral("Inbox"), TrackerChipKind::detail, QStringLiteral("r2"), QStringLiteral("Mail")};
    untimed.timed = false;
    untimed.entryIds = {QStringLiteral("e2"), QStringLiteral("e3")};
    untimed.titles = {QStringLiteral("Inbox")};
    untimed.state = QStringLiteral("Inbox");
    const Json titled = trackerChipRef(untimed, week, sources);
    EXPECT_EQ(titled["entry_ids"], Json::array({"e3"}));
    EXPECT_EQ(titled["untimed"], true);
    EXPECT_EQ(titled["state"], "Inbox");
    EXPECT_EQ(trackerChipRef(untimed, {}, sources)["entry_ids"], Json::array()) << "an unheld week knows no entries";
}

TEST(TrackerQuestions, OneQuestionCarriesAtMost200MovesAnd500Spans)
{
    const auto refWith = [](int moves, int spansEach) {
        Json list = Json::array();
        for (int m = 0; m < moves; ++m) {
            Json spans = Json::array();
            for (int s = 0; s < spansEach; ++s)
                spans.push_back(Json{{"started_at", "a"}, {"ended_at", "b"}});
            list.push_back(Json{{"entry_id", "e"}, {"spans", std::move(spans)}});
        }
        return Json{{"moves", std::move(list)}};
    };
    const auto untimed = [](int ids) {
        Json list = Json::array();
        for (int i = 0; i < ids; ++i)
            list.push_back("e");
        return Json{{"entry_ids", std::move(list)}, {"untimed", true}};
    };
    const struct
    {
        Json refs;
        bool refused;
    } cases[] = {
        {Json::array({refWith(200, 1)}), false},
        {Json::array({refWith(201, 1)}), true},
        {Json::array({refWith(1, 201)}), true},
        {Json::array({refWith(100, 2), refWith(100, 3)}), false},
        {Json::array({refWith(100, 2), refWith(100, 3), refWith(1, 1)}), true},
        {Json::array({untimed(100)}), false},
        {Json::array({untimed(101)}), true},
        {Json::array({Json{{"moves", "many"}}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trackerRefsRefusal(c.refs).has_value(), c.refused) << c.refs.dump().substr(0, 80);
    EXPECT_EQ(*trackerRefsRefusal(Json::array({refWith(201, 1)})),
              QStringLiteral("That selection covers too much time to send in one message. Select fewer items, or one of "
                             "their details, or move the whole row."));
}

TEST(TrackerQuestions, TheContextDropsTheOldestBlocksToFitItsBudget)
{
    const Instant at = Instant::fromSeconds(1714557600);
    TrackerView view;
    view.now.phase = TrackerPhase::tracking;
    view.now.title = QStringLiteral("Release notes");
    view.now.since = at;
    TrackerWatch watch;
    watch.kind = TrackerWatchKind::judging;
    watch.since = at;
    view.watching = {watch};
    for (int i = 0; i < 3; ++i) {
        TrackerDayBlock block;
        block.title = QStringLiteral("Block %1").arg(i);
        block.entry.id = QStringLiteral("e%1").arg(i);
        block.entry.startedAt = at.plusMicros(-qint64(i + 1) * 3'600'000'000);
        block.entry.endedAt = block.entry.startedAt.plusMicros(600'000'000);
        block.entry.minutes = 10;
        view.today.push_back(block);
    }
    TrackerChipSources sources;
    sources.windowsOf = [at](const TimeEntry& entry) {
        TrackerLocalWindow window;
        window.appName = QStringLiteral("Code");
        window.key = QStringLiteral("w|") + entry.id;
        window.states = {TrackerLocalDetails::State{QStringLiteral(" main.cpp \n\nbranch"), {TrackerSpan(at, at.plusMicros(90'500'000))}}};
        return std::vector<TrackerLocalWindow>{window};
    };
    const Json all = trackerTurnContext(view, sources, 60000);
    ASSERT_EQ(all["today"].size(), 3u);
    EXPECT_EQ(all["now"]["phase"], "tracking");
    EXPECT_EQ(all["now"]["task_id"], Json());
    EXPECT_EQ(all["deciding"][0]["kind"], "judging");
    EXPECT_EQ(all["today"][0]["title"], "Block 0");
    const Json& detail = all["today"][0]["blocks"][0]["windows"][0]["details"][0];
    EXPECT_EQ(detail["seconds"], 90);
    EXPECT_EQ(detail["spans"].size(), 1u);
    EXPECT_FALSE(all["today"][0].contains("ended_at") && all["today"][0]["ended_at"].is_null());

    const qint64 twoFit = qint64(toJsonBytes(all).size()) - 1;
    const Json cut = trackerTurnContext(view, sources, twoFit);
    ASSERT_EQ(cut["today"].size(), 2u);
    EXPECT_EQ(cut["today"][1]["title"], "Block 1") << "the oldest goes first";
    const Json bare = trackerTurnContext(view, sources, 10);
    EXPECT_TRUE(bare["today"].empty());
    EXPECT_TRUE(bare.contains("now"));
    EXPECT_TRUE(bare.contains("deciding"));
}

} // namespace
} // namespace tolvik
