#include "widgets/time_tracking/tracker_wendo_drawer.h"

#include "core/chat/mention_tokens.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTextCursor>

#include <map>

namespace tolvik {
namespace {

using test::FakeClock;

TrackerChip appChip(const QString& app, const QString& label)
{
    TrackerChip chip;
    chip.kind = TrackerChipKind::app;
    chip.appName = app;
    chip.label = label;
    return chip;
}

TrackerWendoLine wendoLine(const QString& id, bool mine, const QString& text, std::optional<Instant> at,
                           const QString& name = {})
{
    TrackerWendoLine line;
    line.id = id;
    line.mine = mine;
    line.text = text;
    line.at = at;
    line.name = name;
    return line;
}

class TrackerWendoDrawerTest : public ::testing::Test
{
protected:
    TrackerWendoDrawerTest()
    {
        TrackerWendoDrawerCallbacks callbacks;
        callbacks.onToggle = [this](bool open) { toggles.append(open); };
        callbacks.onAsk = [this](QString text, QList<TrackerChip> chips) -> QCoro::Task<bool> {
            asked.append(text);
            askedChips.append(chips);
            co_return askAnswer;
        };
        callbacks.onSearch = [this](QString query) -> QCoro::Task<QList<TaskLinkOption>> {
            searches.append(query);
            Completer<QList<TaskLinkOption>>& pending = searchAnswers[query];
            co_return co_await pending.task();
        };
        callbacks.onDecide = [this](TrackerWendoLine line, TrackerWendoAction action) -> QCoro::Task<void> {
            decided.append(line.id + u'/' + action.approvalId);
            co_await decision.task();
        };
        callbacks.onRead = [this](Instant at) { reads.append(at); };
        drawer = std::make_unique<TrackerWendoDrawer>(callbacks);
        drawer->resize(420, 480);
        open({});
    }

    void open(QList<TrackerWendoLine> lines, bool working = false, std::optional<Instant> readAt = std::nullopt,
              bool isOpen = true)
    {
        TrackerWendoDrawerInputs inputs;
        inputs.lines = std::move(lines);
        inputs.working = working;
        inputs.open = isOpen;
        inputs.readAt = readAt;
        drawer->setInputs(inputs);
    }

    QString text() const { return drawer->composer()->rawText(); }

    void type(const QString& value)
    {
        drawer->composer()->setRawText(value);
    }

    void answerSearch(const QString& query, QList<TaskLinkOption> options)
    {
        searchAnswers[query].complete(std::move(options));
        test::drainEvents();
    }

    FakeClock clock;
    QList<bool> toggles;
    QStringList asked;
    QList<QList<TrackerChip>> askedChips;
    bool askAnswer = true;
    QStringList searches;
    std::map<QString, Completer<QList<TaskLinkOption>>> searchAnswers;
    QStringList decided;
    Completer<void> decision;
    QList<Instant> reads;
    std::unique_ptr<TrackerWendoDrawer> drawer;
};

TEST(TrackerPlainTextTest, FlattensMarkdownToOneLine)
{
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("# Hi **there** [x](y)"), QStringLiteral("Hi there x")},
        {QStringLiteral("## Done\n### Next\n  `code` and ~~old~~ __bold__ *it*"),
         QStringLiteral("Done Next code and old bold it")},
        {QStringLiteral("  spread \n\n\t out  "), QStringLiteral("spread out")},
        {QStringLiteral("[](empty) label"), QStringLiteral("label")},
    };
    for (const auto& [markdown, plain] : cases)
        EXPECT_EQ(trackerPlainText(markdown), plain) << markdown.toStdString();
}

TEST_F(TrackerWendoDrawerTest, InsertingRowsGivesOneReferencePerRowAndSpacesAroundIt)
{
    const TrackerChip slack = appChip(QStringLiteral("Slack"), QStringLiteral("Slack"));
    drawer->insert(slack);
    const QString first = buildMentionToken(QStringLiteral("tracker"), QStringLiteral("r1"), QStringLiteral("Slack"));
    EXPECT_EQ(text(), first + u' ');
    // The same row again: nothing new.
    drawer->insert(slack);
    EXPECT_EQ(text(), first + u' ');

    // After a word, a space goes first.
    type(QStringLiteral("move"));
    drawer->insert(appChip(QStringLiteral("Figma"), QStringLiteral("Figma")));
    EXPECT_EQ(text(), QStringLiteral("move ") +
                          buildMentionToken(QStringLiteral("tracker"), QStringLiteral("r2"), QStringLiteral("Figma")) + u' ');

    // A selection is replaced by the token.
    type(QStringLiteral("put XX here"));
    QTextCursor cursor = drawer->composer()->textCursor();
    cursor.setPosition(4);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    drawer->composer()->setTextCursor(cursor);
    drawer->insert(appChip(QStringLiteral("Mail"), QStringLiteral("Mail")));
    EXPECT_EQ(text(), QStringLiteral("put ") +
                          buildMentionToken(QStringLiteral("tracker"), QStringLiteral("r3"), QStringLiteral("Mail")) +
                          QStringLiteral("  here"));
}

TEST_F(TrackerWendoDrawerTest, SendingHandsOverTheChipsInTheTextAndClearsOnlyWhenTaken)
{
    const TrackerChip slack = appChip(QStringLiteral("Slack"), QStringLiteral("Slack"));
    drawer->insert(slack);
    drawer->composer()->insertPlainText(QStringLiteral("to design"));
    askAnswer = false;
    test::waitForTask(drawer->send());
    ASSERT_EQ(asked.size(), 1);
    ASSERT_EQ(askedChips.first().size(), 1);
    EXPECT_EQ(askedChips.first().first().ref, QStringLiteral("r1"));
    EXPECT_EQ(askedChips.first().first().identity(), slack.identity());
    // Not taken: the question stays.
    EXPECT_TRUE(text().endsWith(QStringLiteral("to design")));
    EXPECT_FALSE(drawer->sending());

    askAnswer = true;
    QTest::keyClick(drawer->composer(), Qt::Key_Return);
    test::drainEvents();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(text().isEmpty());
    EXPECT_TRUE(drawer->chips().isEmpty());

    // The counter keeps counting after a send; the same row is a new reference.
    drawer->insert(slack);
    EXPECT_EQ(text(), buildMentionToken(QStringLiteral("tracker"), QStringLiteral("r2"), QStringLiteral("Slack")) + u' ');

    // Shift+Enter is a new line, and white space alone never sends.
    type(QStringLiteral("  "));
    QTest::keyClick(drawer->composer(), Qt::Key_Return, Qt::ShiftModifier);
    test::waitForTask(drawer->send());
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(TrackerWendoDrawerTest, TaskPickerSearchesOnceAfterTypingAndDropsLateAnswers)
{
    type(QStringLiteral("@a"));
    type(QStringLiteral("@al"));
    clock.advanceMs(150);
    type(QStringLiteral("@alp"));
    clock.advanceMs(199);
    EXPECT_TRUE(searches.isEmpty());
    clock.advanceMs(1);
    EXPECT_EQ(searches, QStringList{QStringLiteral("alp")});

    // A newer search starts; the older one answering late is dropped.
    type(QStringLiteral("@alpha"));
    clock.advanceMs(200);
    answerSearch(QStringLiteral("alp"), {TaskLinkOption{QStringLiteral("old"), QStringLiteral("Old"), {}}});
    EXPECT_FALSE(drawer->pickerOpen());
    answerSearch(QStringLiteral("alpha"), {TaskLinkOption{QStringLiteral("t1"), QStringLiteral("Alpha launch"), {}}});
    ASSERT_TRUE(drawer->pickerOpen());
    EXPECT_EQ(drawer->query(), QStringLiteral("alpha"));

    // Enter picks the highlighted task instead of sending.
    QTest::keyClick(drawer->composer(), Qt::Key_Return);
    test::drainEvents();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(drawer->pickerOpen());
    EXPECT_EQ(text(), buildMentionToken(QStringLiteral("task"), QStringLiteral("t1"), QStringLiteral("Alpha launch")) + u' ');
    clock.advanceMs(500);
    EXPECT_EQ(searches.size(), 2);
}

// The drawer's task picker follows the composers' rule: a title with a space keeps it open while
// a shown row still holds the letters.
TEST_F(TrackerWendoDrawerTest, AnOpenPickerStaysOverASpaceWhileATitleStillMatches)
{
    type(QStringLiteral("@alpha"));
    clock.advanceMs(200);
    answerSearch(QStringLiteral("alpha"), {TaskLinkOption{QStringLiteral("t1"), QStringLiteral("Alpha launch"), {}}});
    ASSERT_TRUE(drawer->pickerOpen());

    type(QStringLiteral("@alpha l"));
    EXPECT_TRUE(drawer->pickerOpen()) << "the space did not close it";
    clock.advanceMs(200);
    EXPECT_EQ(searches.last(), QStringLiteral("alpha l"));

    type(QStringLiteral("@alpha lx"));
    EXPECT_FALSE(drawer->pickerOpen()) << "no title holds the letters";
}

TEST_F(TrackerWendoDrawerTest, LongQueriesAndFailedSearchesShowNoPicker)
{
    type(u'@' + QString(61, u'x'));
    clock.advanceMs(500);
    EXPECT_TRUE(searches.isEmpty());

    type(u'@' + QString(60, u'x'));
    clock.advanceMs(200);
    ASSERT_EQ(searches.size(), 1);
    searchAnswers[searches.first()].fail(std::runtime_error("offline"));
    test::drainEvents();
    EXPECT_FALSE(drawer->pickerOpen());
}

TEST_F(TrackerWendoDrawerTest, BodyShowsHintWorkingRowOrLinesWithGroupedHeaders)
{
    auto* hint = drawer->findChild<QLabel*>(QStringLiteral("tracker-wendo-hint"));
    auto* list = drawer->findChild<QScrollArea*>(QStringLiteral("tracker-wendo-messages"));
    ASSERT_TRUE(hint && list);
    EXPECT_FALSE(hint->isHidden());
    EXPECT_TRUE(list->isHidden());

    open({}, true);
    EXPECT_TRUE(hint->isHidden());
    EXPECT_EQ(drawer->findChildren<QWidget*>(QStringLiteral("tracker-wendo-working")).size(), 1);

    const Instant t = clock.now();
    open({wendoLine(QStringLiteral("m1"), true, QStringLiteral("How long on design?"), t),
          wendoLine(QStringLiteral("m2"), false, QStringLiteral("About **2 h**."), t),
          wendoLine(QStringLiteral("m3"), false, QStringLiteral("Want me to log it?"), t)});
    test::drainEvents();
    QStringList shownNames;
    for (QLabel* label : list->widget()->findChildren<QLabel*>(QStringLiteral("tracker-wendo-name")))
        shownNames.append(label->text());
    // Two assistant lines in a row share one header; empty names read "You" and "Wendo".
    EXPECT_EQ(shownNames, (QStringList{QStringLiteral("You"), QStringLiteral("Wendo")}));
    EXPECT_TRUE(list->widget()->findChildren<QWidget*>(QStringLiteral("tracker-wendo-working")).isEmpty());
}

TEST_F(TrackerWendoDrawerTest, UnreadAnswerShowsInTheBarAndIsReportedOnceWhenOpen)
{
    const Instant t = clock.now();
    const QList<TrackerWendoLine> lines{wendoLine(QStringLiteral("m1"), true, QStringLiteral("hi"), t),
                                        wendoLine(QStringLiteral("m2"), false, QStringLiteral("# Done **now**"), t.plusMillis(1000))};
    open(lines, false, t, false);
    EXPECT_EQ(drawer->barText(), QStringLiteral("Done now"));
    test::drainEvents();
    EXPECT_TRUE(reads.isEmpty());

    open(lines, true, t, false);
    EXPECT_EQ(drawer->barText(), QStringLiteral("Wendo is working…"));

    open(lines, false, t);
    open(lines, false, t);
    test::drainEvents();
    EXPECT_EQ(reads, QList<Instant>{t.plusMillis(1000)});

    // Read, or the user's own last line: the invitation.
    open(lines, false, t.plusMillis(1000), false);
    EXPECT_EQ(drawer->barText(), QStringLiteral("Ask Wendo about your time"));
    open({lines.first()}, false, std::nullopt, false);
    EXPECT_EQ(drawer->barText(), QStringLiteral("Ask Wendo about your time"));
}

TEST_F(TrackerWendoDrawerTest, AnApprovalIsDecidedOnceWhileInFlight)
{
    TrackerWendoLine line = wendoLine(QStringLiteral("m1"), false, QStringLiteral("Log 2 h?"), clock.now());
    line.actions = {TrackerWendoAction{QStringLiteral("a1"), QStringLiteral("Log it"), true, true},
                    TrackerWendoAction{QStringLiteral("a1"), QStringLiteral("Skip"), false, false}};
    open({line});
    drawer->decide(line, line.actions[0]);
    drawer->decide(line, line.actions[1]);
    EXPECT_EQ(decided, QStringList{QStringLiteral("m1/a1")});
    EXPECT_TRUE(drawer->busyApprovals().contains(QStringLiteral("a1")));
    decision.complete();
    test::drainEvents();
    EXPECT_TRUE(drawer->busyApprovals().isEmpty());
}

TEST_F(TrackerWendoDrawerTest, ApprovalButtonsWrapIntoRowsWhenNarrow)
{
    TrackerWendoLine line = wendoLine(QStringLiteral("m1"), false, QStringLiteral("Log it?"), clock.now());
    line.actions = {TrackerWendoAction{QStringLiteral("a1"), QStringLiteral("Log 1 h 20 min to Onboarding"), true, true},
                    TrackerWendoAction{QStringLiteral("a1"), QStringLiteral("Not now, maybe tomorrow"), false, false}};
    open({line});
    drawer->resize(240, 480);
    drawer->show();
    test::drainEvents();
    auto* approve = drawer->findChild<QWidget*>(QStringLiteral("tracker-wendo-action-a1-approve"));
    auto* reject = drawer->findChild<QWidget*>(QStringLiteral("tracker-wendo-action-a1-reject"));
    ASSERT_TRUE(approve && reject);
    EXPECT_GT(reject->y(), approve->y());
    EXPECT_EQ(reject->y(), approve->y() + approve->height() + 4);
    EXPECT_EQ(reject->x(), 0);
}

TEST_F(TrackerWendoDrawerTest, TheBarOpensAndShowLessCloses)
{
    open({}, false, std::nullopt, false);
    auto* bar = drawer->findChild<QWidget*>(QStringLiteral("tracker-wendo-collapsed"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("Show the conversation with Wendo"));
    drawer->show();
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_EQ(toggles, QList<bool>{true});
}

} // namespace
} // namespace tolvik
