#include "screens/time_tracking/tracker_screen_cards.h"

#include "models/time_tracking/tracker_kinds.h"
#include "screens/time_tracking/tracker_actions_client.h"
#include "screens/time_tracking/tracker_block_details_view.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/json/json.h"
#include "widgets/display/clamped_text.h"
#include "widgets/time_tracking/tracker_title_link.h"
#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

namespace tolvik {
namespace {

// Builds cards over a view and records what their buttons start.
class TrackerCardsTest : public ::testing::Test
{
protected:
    TrackerCardsTest()
    {
        view.supported = true;
        view.running = true;
        context.view = &view;
        context.busy = &busy;
        context.actions = &actions;
        context.clock = &Clock::instance();
        context.scheduler = &Scheduler::instance();
        context.run = [this](const QString& key, std::function<QCoro::Task<void>()>) { runs.append(key); };
    }

    QWidget* now(std::function<void()> onChange = {})
    {
        card.reset(makeTrackerNowCard(context, std::move(onChange), {}));
        return card.get();
    }

    QStringList buttonLabels() const
    {
        QStringList labels;
        for (SmallButton* button : card->findChildren<SmallButton*>())
            labels.append(button->label());
        return labels;
    }

    QStringList texts() const
    {
        QStringList out;
        for (QLabel* label : card->findChildren<QLabel*>())
            out.append(label->text());
        // Titles are cut to their lines, links included.
        for (ClampedText* title : card->findChildren<ClampedText*>())
            out.append(title->text());
        return out;
    }

    TrackerView view;
    QStringList busy;
    QStringList runs;
    TrackerActionsClient actions{[](Json) -> QCoro::Task<Json> { co_return Json(nullptr); }};
    TrackerCardContext context;
    std::unique_ptr<QWidget> card;
};

TEST_F(TrackerCardsTest, TheNowCardShowsEachCaseWithItsButtons)
{
    view.now.phase = TrackerPhase::tracking;
    view.now.title = QStringLiteral("Reading mail");
    view.now.taskId = QStringLiteral("t1");
    for (int i = 0; i < 4; ++i)
        view.now.apps.push_back(TrackerNowApp{QStringLiteral("a%1").arg(i), 5, QStringLiteral("App %1").arg(i)});
    now();
    EXPECT_EQ(buttonLabels(), (QStringList{QStringLiteral("Change task"), QStringLiteral("Pause"), QStringLiteral("Not work"),
                                           QStringLiteral("Switch to manual")}));
    EXPECT_EQ(card->findChildren<TrackerAppChip*>().size(), 3);
    ASSERT_NE(card->findChild<TrackerTitleLink*>(QStringLiteral("tracker-title-link")), nullptr);
    EXPECT_EQ(card->findChild<TrackerTitleLink*>(QStringLiteral("tracker-title-link"))->maxLines(), 2);

    // Marked not work: dimmed, not linked, no "Not work" and no "Switch to manual".
    view.now.notWork = true;
    now();
    EXPECT_EQ(buttonLabels(), (QStringList{QStringLiteral("Change task"), QStringLiteral("Pause")}));
    EXPECT_EQ(card->findChild<TrackerTitleLink*>(QStringLiteral("tracker-title-link")), nullptr);
    auto* title = card->findChild<ClampedText*>(QStringLiteral("tracker-now-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->property("dimmed").toBool());

    struct Case
    {
        bool running, paused;
        TrackerPhase phase;
        QString head;
        QStringList buttons;
    };
    const std::vector<Case> cases{
        {false, true, TrackerPhase::idle, QStringLiteral("Tracking is paused"), {QStringLiteral("Resume")}},
        {false, false, TrackerPhase::tracking, QStringLiteral("Time tracker is off"), {QStringLiteral("Turn on")}},
        {true, false, TrackerPhase::idle, QStringLiteral("Nothing tracked right now"), {}},
        {true, false, TrackerPhase::away, QStringLiteral("You're away"), {}},
        {true, false, TrackerPhase::workingOut, QStringLiteral("Working out\u2026"),
         {QStringLiteral("Change task"), QStringLiteral("Not work")}},
    };
    for (const Case& c : cases) {
        view.running = c.running;
        view.paused = c.paused;
        view.now.phase = c.phase;
        now();
        EXPECT_TRUE(texts().contains(c.head)) << c.head.toStdString();
        EXPECT_EQ(buttonLabels(), c.buttons) << c.head.toStdString();
    }
}

// The dot sits on the title's first line, linked or not, one line or wrapped, wide or narrow.
TEST_F(TrackerCardsTest, TheNowCardsDotSharesTheTitlesFirstLine)
{
    view.now.phase = TrackerPhase::tracking;
    view.now.since = Clock::instance().now();
    view.now.meta = QStringLiteral("Figma \u00b7 Onboarding v3");
    for (const bool linked : {true, false}) {
        for (const QString& title : {QStringLiteral("Onboarding flow"),
                                     QStringLiteral("Onboarding flow for the new workspace members and their first week")}) {
            view.now.taskId = linked ? std::optional<QString>(QStringLiteral("t1")) : std::nullopt;
            view.now.title = title;
            now();
            for (const int width : {1100, 400, 300}) {
                SCOPED_TRACE(testing::Message() << (linked ? "link " : "text ") << title.size() << " chars at " << width);
                card->resize(width, card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height());
                card->show();
                test::drainEvents();
                QWidget* dot = card->findChild<QWidget*>(QStringLiteral("tracker-now-dot"));
                ASSERT_NE(dot, nullptr);
                QWidget* shown = nullptr;
                int lines = 0;
                if (auto* link = card->findChild<TrackerTitleLink*>(QStringLiteral("tracker-title-link"))) {
                    shown = link;
                    lines = int(link->linesFor(link->width()).size());
                } else if (auto* text = card->findChild<ClampedText*>(QStringLiteral("tracker-now-title"))) {
                    shown = text;
                    lines = int(text->linesAt(text->width()).size());
                }
                ASSERT_NE(shown, nullptr);
                ASSERT_GT(lines, 0);
                const double firstLine = shown->mapTo(card.get(), QPoint(0, 0)).y() + shown->height() / (2.0 * lines);
                EXPECT_NEAR(dot->mapTo(card.get(), QPoint(0, 0)).y() + dot->height() / 2.0, firstLine, 1.5);
                card->hide();
            }
        }
    }
}

TEST_F(TrackerCardsTest, SupervisingWithoutAStartHasNeitherTheAgentLineNorTheClock)
{
    view.now.phase = TrackerPhase::supervising;
    now();
    EXPECT_TRUE(texts().contains(QStringLiteral("Supervising")));
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("tracker-now-caption")), nullptr);
    EXPECT_EQ(card->findChild<TrackerLiveClock*>(), nullptr);
    view.now.since = Instant::fromSeconds(1714557600);
    now();
    ASSERT_NE(card->findChild<QLabel*>(QStringLiteral("tracker-now-caption")), nullptr);
    EXPECT_TRUE(card->findChild<QLabel*>(QStringLiteral("tracker-now-caption"))
                    ->text()
                    .startsWith(QStringLiteral("A coding agent you started has been running since ")));
    EXPECT_NE(card->findChild<TrackerLiveClock*>(), nullptr);
}

TEST_F(TrackerCardsTest, WhileChangingTheChangeButtonSpinsAndDoesNothing)
{
    view.now.phase = TrackerPhase::workingOut;
    int changes = 0;
    busy = {QStringLiteral("now-change")};
    now([&] { ++changes; });
    auto* change = card->findChild<SmallButton*>(QStringLiteral("tracker-button-now-change"));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->label(), QStringLiteral("Choose task"));
    EXPECT_TRUE(change->loading());
    Q_EMIT change->tapped();
    EXPECT_EQ(changes, 0);
    busy.clear();
    now([&] { ++changes; });
    Q_EMIT card->findChild<SmallButton*>(QStringLiteral("tracker-button-now-change"))->tapped();
    EXPECT_EQ(changes, 1);
    Q_EMIT card->findChild<SmallButton*>(QStringLiteral("tracker-button-now-not-work"))->tapped();
    EXPECT_EQ(runs, QStringList{QStringLiteral("now-not-work")});
}

TEST_F(TrackerCardsTest, TheLiveClockStopsAtAPastHoldAndStartsAtZeroForALaterStart)
{
    test::FakeClock clock(Instant::fromSeconds(1714557600));
    const Instant now = clock.now();
    TrackerLiveClock running(now.plusMillis(-65 * 1000), std::nullopt, clock, clock);
    running.show();
    EXPECT_EQ(running.text(), QStringLiteral("0:01:05"));
    EXPECT_FALSE(running.muted());
    EXPECT_TRUE(running.ticking());
    clock.advanceMs(3000);
    EXPECT_EQ(running.text(), QStringLiteral("0:01:08"));
    running.hide();
    EXPECT_FALSE(running.ticking());

    TrackerLiveClock held(now.plusMillis(-3600 * 1000), now.plusMillis(-600 * 1000), clock, clock);
    EXPECT_EQ(held.text(), QStringLiteral("0:50:00"));
    EXPECT_TRUE(held.muted());
    clock.advanceMs(60000);
    EXPECT_EQ(held.text(), QStringLiteral("0:50:00"));

    // A hold still ahead runs to now but dims.
    TrackerLiveClock ahead(clock.now().plusMillis(-10 * 1000), clock.now().plusMillis(600 * 1000), clock, clock);
    EXPECT_EQ(ahead.text(), QStringLiteral("0:00:10"));
    EXPECT_TRUE(ahead.muted());

    TrackerLiveClock later(clock.now().plusMillis(120 * 1000), std::nullopt, clock, clock);
    EXPECT_EQ(later.text(), QStringLiteral("0:00:00"));
}

TEST_F(TrackerCardsTest, NeedsYouCountsDraftsAndQuestionsAndShowsNothingWithoutThem)
{
    EXPECT_EQ(makeTrackerNeedsYou(context, {}, {}), nullptr);
    TrackerDraft first;
    first.taskId = QStringLiteral("d1");
    first.title = QStringLiteral("Billing");
    first.projectTitle = QStringLiteral("Finance");
    TrackerDraft second;
    second.taskId = QStringLiteral("d2");
    view.drafts = {first, second};
    view.away = TrackerAwayView{12, QStringLiteral("Billing")};
    QStringList resolved;
    card.reset(makeTrackerNeedsYou(
        context, [&](QString id, bool keep) { resolved.append(id + (keep ? QStringLiteral(":keep") : QStringLiteral(":drop"))); },
        {}));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("tracker-needs-you-heading"))->text(), QStringLiteral("Needs you  3"));
    QStringList captions;
    for (QLabel* label : card->findChildren<QLabel*>(QStringLiteral("tracker-draft-caption")))
        captions.append(label->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Finance \u00B7 In Progress \u00B7 from what you worked in"),
                                     QStringLiteral("In Progress \u00B7 from what you worked in")}));
    EXPECT_TRUE(texts().contains(QStringLiteral("Untitled task")));
    EXPECT_TRUE(texts().contains(QStringLiteral("You were away 12m. Keep it on Billing?")));

    // The draft buttons keep their handlers while busy: the runner ignores a repeat.
    busy = {QStringLiteral("draft:d1:keep")};
    card.reset(makeTrackerNeedsYou(
        context, [&](QString id, bool keep) { resolved.append(id + (keep ? QStringLiteral(":keep") : QStringLiteral(":drop"))); },
        {}));
    auto* approve = card->findChild<SmallButton*>(QStringLiteral("tracker-button-draft:d1:keep"));
    EXPECT_TRUE(approve->loading());
    Q_EMIT approve->tapped();
    Q_EMIT card->findChild<SmallButton*>(QStringLiteral("tracker-button-draft:d2:discard"))->tapped();
    EXPECT_EQ(resolved, (QStringList{QStringLiteral("d1:keep"), QStringLiteral("d2:drop")}));
    Q_EMIT card->findChild<SmallButton*>(QStringLiteral("tracker-button-away-discard"))->tapped();
    EXPECT_EQ(runs, QStringList{QStringLiteral("away-discard")});
}

TEST_F(TrackerCardsTest, WatchBadgesCountTheirGroupsAndTheNeverTrackedFront)
{
    TrackerWatch one;
    one.label = QStringLiteral("Figma");
    one.windowKey = QStringLiteral("w1");
    view.watching = {one};
    card.reset(makeTrackerWatchSummary(view));
    QList<TrackerWatchBadge*> badges = card->findChildren<TrackerWatchBadge*>();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_FALSE(badges[0]->showsCount());
    EXPECT_EQ(badges[0]->text(), QStringLiteral("1 under observation\n\u2022 ") + one.line());

    TrackerWatch judged = one;
    judged.kind = TrackerWatchKind::judging;
    view.watching = {one, judged, judged};
    card.reset(makeTrackerWatchSummary(view));
    badges = card->findChildren<TrackerWatchBadge*>();
    ASSERT_EQ(badges.size(), 2);
    EXPECT_TRUE(badges[1]->showsCount());
    EXPECT_EQ(badges[1]->count(), 2);
    EXPECT_TRUE(badges[1]->text().startsWith(QStringLiteral("2 being judged by Wendo\n\u2022 ")));

    view.watching.clear();
    view.notTrackedSince = Instant::fromSeconds(1714557600);
    card.reset(makeTrackerWatchSummary(view));
    badges = card->findChildren<TrackerWatchBadge*>();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0]->text(), QStringLiteral("A window you never track is in front. Nothing counts until you leave it."));
}

TEST_F(TrackerCardsTest, TimersListInOrderAndOpenTheirTask)
{
    EXPECT_EQ(makeTrackerTimers({}, {}), nullptr);
    QStringList opened;
    card.reset(makeTrackerTimers({TrackerTimerView{QStringLiteral("t1"), QStringLiteral("One"), Instant::fromSeconds(1714557600)},
                                  TrackerTimerView{QStringLiteral("t2"), QStringLiteral("Two"), Instant::fromSeconds(1714557600)}},
                                 [&](const QString& id) { opened.append(id); }));
    EXPECT_TRUE(texts().contains(QStringLiteral("Your timers  2")));
    QList<ClampedText*> titles = card->findChildren<ClampedText*>(QStringLiteral("tracker-timer-title"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[1]->text(), QStringLiteral("Two"));
    EXPECT_EQ(titles[1]->maxLines(), 1) << "one line, cut with an ellipsis";
    QList<QWidget*> rowsFound = card->findChildren<QWidget*>(QStringLiteral("tracker-timer-row"));
    ASSERT_EQ(rowsFound.size(), 2);
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    rowsFound[1]->resize(200, 30);
    QCoreApplication::sendEvent(rowsFound[1], &press);
    EXPECT_EQ(opened, QStringList{QStringLiteral("t2")});
}

} // namespace
} // namespace tolvik
