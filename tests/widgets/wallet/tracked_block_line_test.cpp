#include "widgets/wallet/tracked_block_line.h"

#include "core/theme/theme_controller.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tag.h"

#include <QLabel>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class TrackedBlockLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override
    {
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }
    static Instant at(int day, int hour, int minute)
    {
        return *instantFromDateTime(QDateTime(QDate(2024, 5, day), QTime(hour, minute), localTimeZone()));
    }
    static TimeEntry block(std::optional<Instant> end)
    {
        TimeEntry entry;
        entry.id = QStringLiteral("e1");
        entry.startedAt = at(1, 9, 0);
        entry.endedAt = end;
        entry.running = !end;
        entry.minutes = 42;
        return entry;
    }
    static TimeAllocation on(const char* taskId, std::optional<QString> title = {})
    {
        return TimeAllocation{QString::fromLatin1(taskId), 10, std::nullopt, std::move(title)};
    }
    Instant now = at(1, 14, 0);
};

TEST_F(TrackedBlockLineTest, TheTitleNamesTheKindOrTheTasks)
{
    const TaskTitleLookup lookup = [](const QString& id) -> std::optional<QString> {
        if (id == QLatin1String("t1"))
            return QStringLiteral("Design review");
        return std::nullopt;
    };
    TimeEntry entry = block(at(1, 10, 0));
    entry.allocations = {on("t1", QStringLiteral("Old title")), on("t2", QString()), on("t3")};
    EXPECT_EQ(trackedBlockTitle(entry, lookup), QStringLiteral("Design review, Untitled task, A task"));

    TimeEntry unsorted = block(at(1, 10, 0));
    unsorted.source = QStringLiteral("activity");
    EXPECT_EQ(trackedBlockTitle(unsorted, lookup), QStringLiteral("Unsorted"));
    unsorted.notWork = true;
    EXPECT_EQ(trackedBlockTitle(unsorted, lookup), QStringLiteral("Not work"));
    EXPECT_EQ(trackedBlockTitle(block(at(1, 10, 0)), lookup), QString()) << "a timer without tasks";
}

TEST_F(TrackedBlockLineTest, ARunningBlockEndsNowAndTheBarFollowsTheProject)
{
    TimeEntry running = block(std::nullopt);
    running.project = TimeEntryProject{QStringLiteral("p6"), QStringLiteral("Website")};
    running.note = QStringLiteral("Layout");
    for (int i = 0; i < 5; ++i)
        running.apps.push_back(TrackerApp{std::nullopt, QStringLiteral("App%1").arg(i), 5 + i, {}, {}});
    TrackedBlockLineFields fields;
    fields.entry = running;
    fields.title = QStringLiteral("Design review");
    for (int i = 1; i <= 6; ++i)
        fields.projects.push_back(WeekProject{QStringLiteral("p%1").arg(i), QStringLiteral("P%1").arg(i), 0});
    TrackedBlockLine line(fields, now);
    EXPECT_EQ(line.timeText(), QStringLiteral("9:00 AM – now"));
    EXPECT_EQ(line.durationText(), QStringLiteral("Running"));
    EXPECT_EQ(line.barColor(), trackedProjectColor(0)) << "the sixth project takes the first colour";
    EXPECT_EQ(trackedProjectColor(0), QColor(0x00, 0x88, 0xFE));
    EXPECT_EQ(line.subtitleText(), QStringLiteral("Website · App0 5m, App1 6m, App2 7m · Layout"));
    EXPECT_EQ(line.chooseTaskButton(), nullptr);
    EXPECT_FALSE(line.isOpenCard());

    // An unknown project draws the neutral ink; a tracker note is not shown.
    TimeEntry ended = block(at(2, 9, 30));
    ended.project = TimeEntryProject{QStringLiteral("gone"), QString()};
    ended.source = QStringLiteral("agent");
    ended.note = QStringLiteral("from the agent");
    ended.allocations = {on("t1")};
    fields.entry = ended;
    TrackedBlockLine other(fields, now);
    EXPECT_EQ(other.barColor(), currentTokens().ink(30));
    EXPECT_EQ(other.subtitleText(), QString());
    EXPECT_EQ(other.timeText(), QStringLiteral("9:00 AM – May 2, 9:30 AM"));
    EXPECT_EQ(other.durationText(), QStringLiteral("42m"));
}

// At the tracker window's narrowest (360) the time range is whole, a day in front across midnight;
// the title gives way instead.
TEST_F(TrackedBlockLineTest, TheTimeRangeIsWholeAtTheNarrowestWindow)
{
    struct Case {
        const char* name;
        Instant start;
        std::optional<Instant> end;
        Instant now;
        const char* text;
    };
    const Case cases[] = {
        {"after midnight", at(2, 0, 12), at(2, 0, 30), at(2, 9, 0), "12:12 AM – 12:30 AM"},
        {"across midnight", at(1, 23, 51), at(2, 0, 8), at(2, 9, 0), "May 1, 11:51 PM – 12:08 AM"},
        {"both yesterday", at(1, 22, 10), at(1, 23, 55), at(2, 9, 0), "May 1, 10:10 PM – May 1, 11:55 PM"},
        {"running since yesterday", at(1, 23, 51), std::nullopt, at(2, 0, 20), "May 1, 11:51 PM – now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeEntry entry = block(c.end);
        entry.startedAt = c.start;
        TrackedBlockLineFields fields;
        fields.entry = entry;
        fields.title = QStringLiteral("A rather long task title that has to give way to the time");
        fields.foot = new QLabel(QStringLiteral("foot"));
        TrackedBlockLine line(std::move(fields), c.now);
        EXPECT_EQ(line.timeText(), QString::fromUtf8(c.text));
        line.resize(360, line.sizeHint().height());
        line.show();
        QTest::qWait(0);
        auto* time = line.findChild<QLabel*>(QStringLiteral("trackedBlockTime"));
        ASSERT_NE(time, nullptr);
        EXPECT_GE(time->width(), time->sizeHint().width()) << "the range is not cut";
        EXPECT_GE(time->width(), 112);
        EXPECT_LE(time->geometry().right(), line.width());
        // The foot starts where the title does, past the column.
        auto* foot = line.findChild<QLabel*>();
        for (QLabel* label : line.findChildren<QLabel*>())
            if (label->text() == QLatin1String("foot"))
                foot = label;
        EXPECT_GT(foot->mapTo(&line, QPoint()).x(), time->geometry().right());
    }
}

TEST_F(TrackedBlockLineTest, AnUnsortedBlockOffersATaskAndOpensAsACard)
{
    TimeEntry unsorted = block(at(1, 10, 0));
    unsorted.source = QStringLiteral("activity");
    int chosen = 0;
    int taps = 0;
    TrackedBlockLineFields fields;
    fields.entry = unsorted;
    fields.title = QStringLiteral("Unsorted");
    fields.tag = QStringLiteral("Agent");
    fields.offersChooseTask = true;
    fields.tappable = true;
    fields.expanded = true;
    fields.details = new QLabel(QStringLiteral("Details"));
    TrackedBlockLine line(fields, now);
    QObject::connect(&line, &TrackedBlockLine::chooseTaskRequested, [&chosen] { ++chosen; });
    QObject::connect(&line, &TrackedBlockLine::tapped, [&taps] { ++taps; });
    line.resize(640, 120);
    line.show();
    EXPECT_EQ(line.durationText(), QStringLiteral("1h")) << "its own span without a given one";
    EXPECT_TRUE(line.titleDimmed());
    EXPECT_EQ(line.barColor(), currentTokens().colors.warning);
    ASSERT_NE(line.tagPill(), nullptr);
    EXPECT_EQ(line.tagColor(), currentTokens().colors.accentPurple);
    EXPECT_TRUE(line.isOpenCard());
    ASSERT_NE(line.chooseTaskButton(), nullptr);
    QTest::mouseClick(line.chooseTaskButton(), Qt::LeftButton, {}, line.chooseTaskButton()->rect().center());
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(line.row(), Qt::LeftButton, {}, QPoint(4, line.row()->height() / 2));
    EXPECT_EQ(taps, 1);

    fields.spanMinutes = 25;
    fields.details = nullptr;
    fields.tag = QStringLiteral("Link");
    TrackedBlockLine closed(fields, now);
    EXPECT_EQ(closed.durationText(), QStringLiteral("25m"));
    EXPECT_EQ(closed.tagColor(), currentTokens().colors.accentCyan);
    EXPECT_FALSE(closed.isOpenCard());
}

// A "Choose task" grown to its touch box on a narrow window makes the row taller: the title and
// its subtitle stay as close as on a line without the button, centred beside it.
TEST_F(TrackedBlockLineTest, TheTitleAndSubtitleStayTogetherBesideATallerChooseTask)
{
    TimeEntry unsorted = block(at(1, 10, 0));
    unsorted.source = QStringLiteral("activity");
    TrackerApp app;
    app.appId = QStringLiteral("firefox");
    app.name = QStringLiteral("Firefox");
    app.minutes = 25;
    unsorted.apps.push_back(app);
    struct Shown
    {
        double title = 0, subtitle = 0, choose = 0;
    };
    const auto shown = [&](int width, bool choose) {
        TrackedBlockLineFields fields;
        fields.entry = unsorted;
        fields.title = QStringLiteral("Unsorted");
        fields.offersChooseTask = choose;
        TrackedBlockLine line(fields, now);
        line.resize(width, line.sizeHint().height());
        line.show();
        QTest::qWait(0);
        const auto centreY = [&line](const QWidget* part) { return part->mapTo(&line, QPoint(0, 0)).y() + part->height() / 2.0; };
        Shown at;
        for (QLabel* label : line.findChildren<QLabel*>()) {
            if (label->text() == QLatin1String("Unsorted"))
                at.title = centreY(label);
            if (label->text().startsWith(QLatin1String("Firefox")))
                at.subtitle = centreY(label);
        }
        if (line.chooseTaskButton())
            at.choose = centreY(line.chooseTaskButton());
        return at;
    };
    for (const int width : {1100, 400}) {
        SCOPED_TRACE(width);
        const Shown plain = shown(width, false);
        const Shown offered = shown(width, true);
        ASSERT_GT(plain.subtitle, plain.title);
        EXPECT_NEAR(offered.subtitle - offered.title, plain.subtitle - plain.title, 1);
        EXPECT_NEAR(offered.choose, (offered.title + offered.subtitle) / 2, 2);
    }
}

} // namespace
} // namespace tolvik
