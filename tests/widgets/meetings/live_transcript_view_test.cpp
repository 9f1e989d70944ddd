#include "widgets/meetings/live_transcript_view.h"

#include "providers/meetings/transcript_view_rules.h"

#include "support/pump_until.h"
#include "widgets/common/keyed_list.h"
#include "widgets/meetings/speaker_pill.h"
#include "widgets/meetings/speaker_rename_failures.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QList<LiveTranscriptLine> someLines(int count)
{
    QList<LiveTranscriptLine> lines;
    for (int i = 0; i < count; ++i) {
        lines.append(LiveTranscriptLine{QStringLiteral("00:00:%1").arg(i, 2, 10, QLatin1Char('0')),
                                        i % 2 ? QString() : QStringLiteral("Speaker A"),
                                        QStringLiteral("Line %1 of what was said").arg(i),
                                        i % 3 == 2 ? std::nullopt : std::optional<QString>(QStringLiteral("v%1").arg(i % 2))});
    }
    return lines;
}

// The view as the transcript panel binds it.
void showLines(LiveTranscriptView& view, const QList<LiveTranscriptLine>& lines,
               const QMap<QString, SpeakerRename>& renames = {}, const QString& viewer = {}, bool live = true)
{
    view.setLive(live);
    view.setRows(liveTranscriptRows(lines, renames, viewer, live), transcriptText(liveCopyEntries(lines, renames)));
}

void settleView()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(LiveTranscriptViewTest, NewLinesFollowTheEndOnlyWithin24Pixels)
{
    LiveTranscriptView view;
    view.resize(420, 240);
    view.show();
    showLines(view, someLines(40));
    settleView();
    QScrollBar* bar = view.list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Within 24 px of the end: the next line is followed.
    bar->setValue(bar->maximum() - 20);
    showLines(view, someLines(41));
    settleView();
    EXPECT_TRUE(test::pumpUntil([&] { return bar->value() == bar->maximum(); }, 2000));

    // Farther up: the reader stays put.
    bar->setValue(bar->maximum() - 120);
    // Rows newly in view are measured first; only then is the reader's place taken.
    settleView();
    const int kept = bar->value();
    showLines(view, someLines(42));
    settleView();
    EXPECT_EQ(bar->value(), kept);
    EXPECT_LT(bar->value(), bar->maximum() - 24);
}

TEST(LiveTranscriptViewTest, PillsOnlyOnVoicedLinesWhileLiveAndCopyNamesSomeone)
{
    LiveTranscriptView view;
    view.resize(420, 600);
    view.show();
    QList<LiveTranscriptLine> lines{
        {QStringLiteral("00:00:01"), QString(), QStringLiteral("hi"), QStringLiteral("v1")},
        {QStringLiteral("00:00:02"), QStringLiteral("Speaker B"), QStringLiteral("hey"), std::nullopt},
    };
    QMap<QString, SpeakerRename> renames;
    showLines(view, lines, renames, QStringLiteral("Ada"));
    settleView();
    TranscriptLineRow* voiced = view.rowAt(0);
    TranscriptLineRow* plain = view.rowAt(1);
    ASSERT_NE(voiced, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(voiced->pill()->isVisibleTo(voiced));
    EXPECT_EQ(voiced->pill()->shown(), (SpeakerShown{QStringLiteral("Someone"), SpeakerPillTone::unnamed}));
    EXPECT_EQ(voiced->pill()->objectName(), QStringLiteral("speaker-pill-v1"));
    EXPECT_EQ(voiced->pill()->accessibleName(), QStringLiteral("Name Someone"));
    EXPECT_FALSE(plain->pill()->isVisibleTo(plain));
    EXPECT_EQ(plain->labelText(), QStringLiteral("Speaker B"));
    EXPECT_EQ(view.copyText(), QStringLiteral("Someone  00:00:01\nhi\n\nSpeaker B  00:00:02\nhey"));

    // A rename being sent names the voice at once, spins and takes no taps.
    SpeakerRename sending;
    sending.name = QStringLiteral("Ada");
    renames.insert(QStringLiteral("v1"), sending);
    showLines(view, lines, renames, QStringLiteral("Ada"));
    settleView();
    voiced = view.rowAt(0);
    ASSERT_NE(voiced, nullptr);
    EXPECT_EQ(voiced->pill()->shown(), (SpeakerShown{QStringLiteral("Ada (you)"), SpeakerPillTone::self}));
    EXPECT_TRUE(voiced->pill()->isBusy());
    QSignalSpy asked(&view, &LiveTranscriptView::pickerRequested);
    voiced->pill()->activate();
    EXPECT_EQ(asked.count(), 0);

    renames[QStringLiteral("v1")].status = SpeakerRenameStatus::done;
    showLines(view, lines, renames, QStringLiteral("Ada"));
    settleView();
    view.rowAt(0)->pill()->activate();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), QStringLiteral("v1"));
    EXPECT_EQ(asked.at(0).at(1).toString(), QStringLiteral("Someone"));

    // After the recording ends no pill shows.
    showLines(view, lines, renames, QStringLiteral("Ada"), false);
    settleView();
    EXPECT_FALSE(view.rowAt(0)->pill()->isVisibleTo(view.rowAt(0)));
    EXPECT_EQ(view.rowAt(0)->labelText(), QString());
}

TEST(LiveTranscriptViewTest, PageKeysPageTheListUnlessAModifierOrAWritableFieldKeepsThem)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    auto* view = new LiveTranscriptView(&window);
    column->addWidget(field);
    column->addWidget(readOnly);
    column->addWidget(view, 1);
    window.resize(420, 300);
    window.show();
    showLines(*view, someLines(60));
    settleView();
    QScrollBar* bar = view->list()->verticalScrollBar();
    bar->setValue(0);
    auto* paging = view->list()->findChild<TranscriptPaging*>();
    ASSERT_NE(paging, nullptr);
    TranscriptLineRow* row = view->rowAt(0);
    ASSERT_NE(row, nullptr);

    const QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    const QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::ShiftModifier);
    const QKeyEvent released(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    const QKeyEvent other(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);

    EXPECT_FALSE(paging->handleKey(shiftDown, row));
    EXPECT_FALSE(paging->handleKey(down, field)) << "a writable field keeps its page keys";
    EXPECT_FALSE(paging->handleKey(released, row));
    EXPECT_FALSE(paging->handleKey(other, row));
    EXPECT_EQ(bar->value(), 0);

    EXPECT_TRUE(paging->handleKey(down, row)) << "read-only text inside the list pages it";
    const int paged = bar->value();
    EXPECT_GT(paged, 0);
    EXPECT_TRUE(paging->handleKey(down, readOnly));
    EXPECT_GT(bar->value(), paged);
    EXPECT_TRUE(paging->handleKey(QKeyEvent(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier), nullptr));
    EXPECT_EQ(bar->value(), paged);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// What the view shows around its rows, for each state of the last read.
TEST(LiveTranscriptViewTest, TheSubBarNoticesAndTheStatesWithoutLines)
{
    struct Case
    {
        const char* name;
        bool live;
        LiveTranscriptStatus status;
        bool lines;
        const char* empty; // the empty state's title; "" none
        bool spinner;
        bool refreshFailed;
    };
    const Case cases[] = {
        {"loading", true, {false, false, false}, false, "", true, false},
        {"live, nothing yet", true, {true, false, false}, false,
         "The transcript shows up here a couple of minutes into the meeting.", false, false},
        {"live, not for this viewer", true, {true, false, true}, false, "Can't show the transcript", false, false},
        {"ended, not for this viewer", false, {true, false, true}, false, "", false, false},
        {"ended, nothing", false, {true, false, false}, false, "", false, false},
        {"first read failed", true, {true, true, false}, false, "Can't load the transcript", false, false},
        {"a refresh failed over lines", true, {true, true, false}, true, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveTranscriptView view;
        view.resize(420, 400);
        view.show();
        QSignalSpy refresh(&view, &LiveTranscriptView::refreshRequested);
        view.setStatus(c.status);
        showLines(view, c.lines ? someLines(3) : QList<LiveTranscriptLine>(), {}, {}, c.live);
        settleView();
        EXPECT_EQ(view.emptyState() ? view.emptyState()->titleLabel()->text() : QString(), QString::fromUtf8(c.empty));
        EXPECT_EQ(view.showsSpinner(), c.spinner);
        EXPECT_EQ(view.showsRefreshFailure(), c.refreshFailed);
        EXPECT_EQ(view.copyButton()->isVisibleTo(&view), c.lines);
        if (auto* again = view.findChild<AppButton*>(QStringLiteral("transcript-try-again"));
            again && again->isVisibleTo(&view))
            again->activate();
        if (c.refreshFailed)
            view.findChild<AppButton*>(QStringLiteral("transcript-retry"))->activate();
        EXPECT_EQ(refresh.count(), c.status.failed ? 1 : 0);
    }
}

TEST(LiveTranscriptViewTest, FailedRenamesShowOnlyWhileLiveAndOfferMergeWhereTheNameIsTaken)
{
    LiveTranscriptView view;
    view.show();
    QMap<QString, SpeakerRename> renames;
    renames.insert(QStringLiteral("v1"), SpeakerRename{QStringLiteral("Bob"), std::nullopt, SpeakerRenameStatus::failed,
                                                       QStringLiteral("Another voice is already named Bob."), true});
    renames.insert(QStringLiteral("v2"), SpeakerRename{QStringLiteral("Cy"), std::nullopt, SpeakerRenameStatus::failed,
                                                       std::nullopt, false});
    const QList<LiveTranscriptLine> lines = someLines(4);
    showLines(view, lines, renames);
    view.setFailures(speakerRenameFailures(renames, liveLabelNames(lines)));
    ASSERT_EQ(view.failures()->failures().size(), 2);
    EXPECT_EQ(view.failures()->failures().at(1).text, QStringLiteral("v2: Couldn't rename this speaker."));
    QSignalSpy merge(&view, &LiveTranscriptView::mergeRequested);
    EXPECT_EQ(view.findChild<AppButton*>(QStringLiteral("merge-speaker-v2")), nullptr);
    auto* offered = view.findChild<AppButton*>(QStringLiteral("merge-speaker-v1"));
    ASSERT_NE(offered, nullptr);
    offered->activate();
    ASSERT_EQ(merge.count(), 1);
    EXPECT_EQ(merge.at(0).at(0).toString(), QStringLiteral("v1"));

    view.setLive(false);
    view.setFailures(speakerRenameFailures(renames, liveLabelNames(lines)));
    EXPECT_TRUE(view.failures()->failures().isEmpty());
    EXPECT_FALSE(view.failures()->isVisibleTo(&view));
}

} // namespace
} // namespace tolvik
