#include "providers/time_tracking/tracker_where_rows.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kWhereT0 = Instant::fromSeconds(1741078800); // 09:00

Instant whereAt(int minutes, int seconds = 0)
{
    return kWhereT0.plusMicros((qint64(minutes) * 60 + seconds) * 1000000);
}

TrackerApp whereApp(const char* id, const char* name, qint64 minutes, std::vector<TimeSpan> spans = {})
{
    TrackerApp app;
    if (id)
        app.appId = QString::fromUtf8(id);
    app.name = QString::fromUtf8(name);
    app.minutes = minutes;
    app.spans = std::move(spans);
    return app;
}

TrackerLocalWindow whereWindow(const char* appId, const char* appName, const char* key, std::optional<QString> label,
                               std::vector<std::pair<QString, std::vector<TrackerSpan>>> states)
{
    TrackerLocalWindow window;
    window.appId = QString::fromUtf8(appId);
    window.appName = QString::fromUtf8(appName);
    window.key = QString::fromUtf8(key);
    window.label = std::move(label);
    for (auto& [state, spans] : states)
        window.states.push_back({state, spans});
    return window;
}

struct WhereLine
{
    int depth;
    QString label;
    std::optional<qint64> seconds;
    bool operator==(const WhereLine&) const = default;
};

std::vector<WhereLine> whereLines(const std::vector<TrackerWhereRow>& rows)
{
    std::vector<WhereLine> lines;
    for (const auto& row : rows)
        lines.push_back({row.depth, row.label, row.seconds});
    return lines;
}

void PrintTo(const WhereLine& line, std::ostream* os)
{
    *os << line.depth << " " << line.label.toStdString() << " " << (line.seconds ? std::to_string(*line.seconds) : "-");
}

TEST(TrackerWhereSpans, MergeTouchingSpansButNotGaps)
{
    const auto touching = trackerMergedSpans({{whereAt(30), whereAt(60)}, {whereAt(0), whereAt(30)}});
    EXPECT_EQ(touching, (std::vector<TimeSpan>{{whereAt(0), whereAt(60)}}));
    const auto gap = trackerMergedSpans({{whereAt(0), whereAt(30)}, {whereAt(31), whereAt(60)}});
    EXPECT_EQ(gap.size(), 2u);
    const auto inside = trackerMergedSpans({{whereAt(0), whereAt(60)}, {whereAt(10), whereAt(20)}});
    EXPECT_EQ(inside, (std::vector<TimeSpan>{{whereAt(0), whereAt(60)}}));
    // Whole seconds per span, truncated, and not merged first.
    EXPECT_EQ(trackerSpanSeconds({{whereAt(0), whereAt(0, 1).plusMicros(999999)}, {whereAt(0), whereAt(1)}}), 61);
}

TEST(TrackerWhereTexts, DetailAndStateTexts)
{
    const struct
    {
        const char* text;
        const char* label;
        const char* detail;
    } cases[] = {
        {"Inbox - Mail", "Mail", "Inbox"},
        {"Mail", "Mail", "Mail"},
        {"Inbox - Mail\nNotes", "Mail", "Inbox \u00B7 Notes"},
        {"Draft \u2014 Mail", "Mail", "Draft"},
        {" - Mail", "Mail", "- Mail"},
        {"Inbox - Mail", "", "Inbox - Mail"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trackerDetailText(QString::fromUtf8(c.text), QString::fromUtf8(c.label)), QString::fromUtf8(c.detail))
            << c.text;
    EXPECT_EQ(trackerStateText(QStringLiteral(" a \n\n b ")), QStringLiteral("a \u00B7 b"));
}

TEST(TrackerWhereRows, EntryAppsWithoutDetailsGiveOneRowPerNameWithSummedSeconds)
{
    TrackerWhereInput input;
    input.apps = {whereApp("m1", "Mail", 0, {{whereAt(0), whereAt(10)}}), whereApp("n", "Notes", 3),
                  whereApp("m2", "Mail", 0, {{whereAt(20), whereAt(25)}})};
    const auto rows = trackerWhereRows(input);
    EXPECT_EQ(whereLines(rows), (std::vector<WhereLine>{{0, QStringLiteral("Mail"), 900}, {0, QStringLiteral("Notes"), 180}}));
    ASSERT_TRUE(rows[0].app);
    EXPECT_EQ(rows[0].app->appIds(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
}

TEST(TrackerWhereRows, WindowsStatesTitlesFoldersAndOther)
{
    TrackerWhereInput input;
    input.apps = {whereApp("com.mail", "Mail", 0, {{whereAt(0), whereAt(10)}})};
    input.windows = {
        whereWindow("com.mail", "Mail", "window|com.mail|inbox", QStringLiteral("Inbox"),
                    {{QStringLiteral("Reply - Inbox"), {{whereAt(0), whereAt(5)}}},
                     {QStringLiteral("Reply - Inbox\nDraft"), {{whereAt(5), whereAt(12)}}},
                     {QStringLiteral("Empty"), {}}}),
        whereWindow("org.web", "Web", "window|org.web|", std::nullopt,
                    {{QStringLiteral("Docs"), {{whereAt(0), whereAt(1)}}}}),
        whereWindow("com.mail", "Mail", "window|com.mail|idle", QStringLiteral("Idle"), {}),
    };
    input.titles = {QStringLiteral("Tracker"), QStringLiteral("Reply - Inbox"), QStringLiteral(" "), QStringLiteral("Inbox"),
                    QStringLiteral("Calendar \u2014 Mail"), QStringLiteral("Lost")};
    input.domains = {QStringLiteral("example.org"), QStringLiteral("stray.org")};
    input.detailApps = {{QStringLiteral("domain:example.org"), QStringLiteral("ORG.WEB")}};
    const auto rows = trackerWhereRows(input);
    EXPECT_EQ(whereLines(rows), (std::vector<WhereLine>{
                                    {0, QStringLiteral("Mail"), 720},
                                    {1, QStringLiteral("Inbox"), 720},
                                    {2, QStringLiteral("Reply \u00B7 Draft"), 420},
                                    {2, QStringLiteral("Reply"), 300},
                                    {1, QStringLiteral("Calendar \u2014 Mail"), std::nullopt},
                                    {0, QStringLiteral("Web"), 60},
                                    {1, QStringLiteral("Docs"), 60},
                                    {1, QStringLiteral("example.org"), std::nullopt},
                                    {0, QStringLiteral("Other"), std::nullopt},
                                    {1, QStringLiteral("Lost"), std::nullopt},
                                    {1, QStringLiteral("stray.org"), std::nullopt},
                                }));
    EXPECT_FALSE(rows[5].app); // Web is known from its window only
    EXPECT_EQ(rows[1].fullText, QStringLiteral("Mail \u00B7 Inbox"));
    EXPECT_EQ(rows[2].fullText, QStringLiteral("Reply - Inbox \u00B7 Draft"));
    EXPECT_EQ(rows[6].state, QStringLiteral("Docs"));
    EXPECT_TRUE(rows[8].other);
    EXPECT_EQ(rows[9].appName, QStringLiteral("A window"));
    EXPECT_EQ(rows[9].titles, QStringList{QStringLiteral("Lost")});
    for (const auto& row : rows)
        EXPECT_NE(row.label, QStringLiteral("Tracker"));
}

TEST(TrackerWhereRows, AnEditorsProjectWindowAbsorbsTheTitlesOfItsFolder)
{
    TrackerWhereInput input;
    input.apps = {whereApp("code", "Visual Studio Code", 20)};
    input.windows = {whereWindow("code", "Visual Studio Code", "window|code|tolvik", QStringLiteral("tolvik"),
                                 {{QStringLiteral("a.cpp - tolvik - Visual Studio Code"), {{whereAt(0), whereAt(5)}}}})};
    input.titles = {QStringLiteral("notes.md - tolvik - Visual Studio Code"), QStringLiteral("main.rs - other - Visual Studio Code")};
    const auto rows = trackerWhereRows(input);
    EXPECT_EQ(whereLines(rows), (std::vector<WhereLine>{
                                    {0, QStringLiteral("Visual Studio Code"), 1200},
                                    {1, QStringLiteral("tolvik"), 300},
                                    {2, QStringLiteral("a.cpp"), 300},
                                    {2, QStringLiteral("notes.md"), std::nullopt},
                                    {1, QStringLiteral("other"), std::nullopt},
                                    {2, QStringLiteral("main.rs"), std::nullopt},
                                }));
    EXPECT_EQ(rows[4].titles, QStringList{QStringLiteral("main.rs - other - Visual Studio Code")});
}

TEST(TrackerWhereRows, HeldWindowKeysOfAWindowAndOfItsStateNeverCollide)
{
    const auto window = whereWindow("a", "A", "window|a|x", std::nullopt, {});
    const QString whole = trackerMoveKey({std::nullopt, window});
    const QString state = trackerMoveKey({QStringLiteral("x"), window});
    EXPECT_EQ(whole, QStringLiteral("w:window|a|x"));
    EXPECT_EQ(state, QStringLiteral("s:window|a|x|x"));
    // A window whose key ends where another's state begins still differs by its prefix.
    EXPECT_NE(trackerMoveKey({std::nullopt, whereWindow("a", "A", "window|a|x|x", std::nullopt, {})}), state);
}

TEST(TrackerAgentSessions, AgentAndTitleFromTheRecordedTitle)
{
    TimeEntry entry;
    entry.id = QStringLiteral("e1");
    entry.source = QStringLiteral("agent");
    entry.startedAt = kWhereT0;
    entry.endedAt = whereAt(10);
    entry.running = false;
    entry.minutes = 10;
    entry.clientId = QStringLiteral("c1");
    const struct
    {
        std::optional<QString> recorded;
        const char* agent;
        const char* title;
    } cases[] = {
        {std::nullopt, "Claude Code", "Claude Code session"},
        {QStringLiteral("Codex \u00B7 repo \u00B7 fix"), "Codex", "repo \u00B7 fix"},
        {QStringLiteral("Codex"), "Codex", "Codex session"},
    };
    for (const auto& c : cases) {
        const auto sessions = trackerAgentSessions({entry}, [&](const TimeEntry&) { return c.recorded; });
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0].agent, QString::fromUtf8(c.agent));
        EXPECT_EQ(sessions[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(sessions[0].id, QStringLiteral("e1"));
        EXPECT_EQ(sessions[0].minutes, 10);
    }
    EXPECT_TRUE(trackerAgentSessions({}).empty());
}

} // namespace
} // namespace tolvik
