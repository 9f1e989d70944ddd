#include "core/dictation/dictation_draft.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QString applied(QString text, const QList<TextEdit>& edits)
{
    for (const TextEdit& edit : edits)
        text = text.left(edit.start) + edit.text + text.mid(edit.end);
    return text;
}

QStringList runTexts(const DictationDraft& draft)
{
    QStringList out;
    for (const DictationRun& run : draft.snapshot())
        out.append(run.text);
    return out;
}

QList<RunSource> runSources(const DictationDraft& draft)
{
    QList<RunSource> out;
    for (const DictationRun& run : draft.snapshot())
        out.append(run.source);
    return out;
}

TEST(DictationDraft, StartSplitsTheFieldAtTheClampedOffset)
{
    const DictationDraft empty = DictationDraft::start(QString(), 5);
    EXPECT_TRUE(empty.snapshot().isEmpty());
    EXPECT_EQ(empty.cursor(), 0);

    const DictationDraft split = DictationDraft::start(QStringLiteral("hello world"), 6);
    EXPECT_EQ(runTexts(split), (QStringList{QStringLiteral("hello "), QStringLiteral("world")}));
    EXPECT_EQ(runSources(split), (QList<RunSource>{RunSource::context, RunSource::context}));
    EXPECT_EQ(split.cursor(), 6);
    EXPECT_FALSE(split.hasDictation());

    const DictationDraft past = DictationDraft::start(QStringLiteral("abc"), 99);
    EXPECT_EQ(runTexts(past), QStringList{QStringLiteral("abc")});
    EXPECT_EQ(past.cursor(), 3);
}

TEST(DictationDraft, RunIdsNeverRepeat)
{
    const QString a = nextDictationRunId();
    const QString b = nextDictationRunId();
    EXPECT_TRUE(a.startsWith(QLatin1Char('r')));
    EXPECT_NE(a, b);
    EXPECT_EQ(b.mid(1).toLongLong(), a.mid(1).toLongLong() + 1);
}

TEST(DictationDraft, ANewSegmentIsSpacedFromItsNeighbours)
{
    struct Case
    {
        QString field;
        qsizetype cursor;
        QString heard;
        TextEdit edit;
        qsizetype cursorAfter;
    };
    const QList<Case> cases = {
        {QStringLiteral("hello"), 5, QStringLiteral("there"), {5, 5, QStringLiteral(" there")}, 11},
        {QStringLiteral("abcd"), 2, QStringLiteral("x"), {2, 2, QStringLiteral(" x ")}, 4},
        {QStringLiteral("ab "), 3, QStringLiteral("  y  "), {3, 3, QStringLiteral("y")}, 4},
        {QString(), 0, QStringLiteral("hi"), {0, 0, QStringLiteral("hi")}, 2},
        {QStringLiteral("é😀"), 3, QStringLiteral("ok"), {3, 3, QStringLiteral(" ok")}, 6},
    };
    for (const Case& c : cases) {
        DictationDraft draft = DictationDraft::start(c.field, c.cursor);
        const std::optional<TextEdit> edit = draft.setSegment(QStringLiteral("0"), c.heard);
        ASSERT_TRUE(edit.has_value()) << c.field.toStdString();
        EXPECT_EQ(*edit, c.edit) << edit->toString().toStdString();
        EXPECT_EQ(draft.cursor(), c.cursorAfter) << c.field.toStdString();
        EXPECT_EQ(draft.text(), applied(c.field, {*edit}));
        EXPECT_TRUE(draft.hasDictation());
    }
}

TEST(DictationDraft, PartialResultsReplaceOneRunUntilAnEmptyOneRemovesIt)
{
    DictationDraft draft = DictationDraft::start(QStringLiteral("say"), 3);
    QString field = draft.text();
    const auto step = [&](const QString& heard) {
        const std::optional<TextEdit> edit = draft.setSegment(QStringLiteral("1"), heard);
        if (edit)
            field = applied(field, {*edit});
        return edit;
    };
    EXPECT_EQ(step(QStringLiteral("hel")), (TextEdit{3, 3, QStringLiteral(" hel")}));
    EXPECT_EQ(step(QStringLiteral("hello")), (TextEdit{3, 7, QStringLiteral(" hello")}));
    EXPECT_EQ(step(QStringLiteral("hello world")), (TextEdit{3, 9, QStringLiteral(" hello world")}));
    EXPECT_EQ(runTexts(draft), (QStringList{QStringLiteral("say"), QStringLiteral(" hello world")}));
    EXPECT_EQ(draft.cursor(), 15);
    EXPECT_EQ(step(QStringLiteral("hello world ")), std::nullopt);
    EXPECT_EQ(step(QString()), (TextEdit{3, 15, QString()}));
    EXPECT_EQ(field, QStringLiteral("say"));
    EXPECT_EQ(draft.text(), field);
    EXPECT_EQ(runTexts(draft), QStringList{QStringLiteral("say")});
    EXPECT_FALSE(draft.hasDictation());
    EXPECT_EQ(draft.cursor(), 3);
}

TEST(DictationDraft, WordsAfterTheUserEditedARunGoInAsAFollowingSegment)
{
    DictationDraft draft = DictationDraft::start(QString(), 0);
    QString field = applied(QString(), {*draft.setSegment(QStringLiteral("7"), QStringLiteral("hello"))});
    // A letter typed inside the dictated run, caret after it.
    field = QStringLiteral("helXlo");
    draft.observe(field, 4);
    EXPECT_EQ(runTexts(draft), (QStringList{QStringLiteral("hel"), QStringLiteral("X"), QStringLiteral("lo")}));
    EXPECT_EQ(runSources(draft), (QList<RunSource>{RunSource::dictated, RunSource::typed, RunSource::dictated}));
    EXPECT_EQ(draft.cursor(), 6);

    // Not a continuation of what was heard: ignored.
    EXPECT_EQ(draft.setSegment(QStringLiteral("7"), QStringLiteral("yellow there")), std::nullopt);
    EXPECT_EQ(draft.setSegment(QStringLiteral("7"), QStringLiteral("helloworld")), std::nullopt);

    const std::optional<TextEdit> more = draft.setSegment(QStringLiteral("7"), QStringLiteral("hello world"));
    ASSERT_TRUE(more.has_value());
    EXPECT_EQ(*more, (TextEdit{6, 6, QStringLiteral(" world")}));
    field = applied(field, {*more});
    EXPECT_EQ(field, QStringLiteral("helXlo world"));
    EXPECT_EQ(draft.snapshot().last().segment, QStringLiteral("7+"));

    // The continuation itself updates as a normal segment.
    const std::optional<TextEdit> later = draft.setSegment(QStringLiteral("7"), QStringLiteral("hello world again"));
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(applied(field, {*later}), QStringLiteral("helXlo world again"));
    EXPECT_EQ(draft.text(), QStringLiteral("helXlo world again"));
}

TEST(DictationDraft, TypingJoinsTypedRunsAndSitsBetweenDictatedOnes)
{
    DictationDraft draft = DictationDraft::start(QString(), 0);
    QString field = applied(QString(), {*draft.setSegment(QStringLiteral("a"), QStringLiteral("one"))});
    field += QStringLiteral(" typed");
    draft.observe(field, field.size());
    // At the boundary between the dictated run and the typed one: joins the typed run.
    field.insert(3, QStringLiteral("!"));
    draft.observe(field, 4);
    EXPECT_EQ(runTexts(draft), (QStringList{QStringLiteral("one"), QStringLiteral("! typed")}));
    EXPECT_EQ(runSources(draft), (QList<RunSource>{RunSource::dictated, RunSource::typed}));

    DictationDraft two = DictationDraft::start(QString(), 0);
    QString text = applied(QString(), {*two.setSegment(QStringLiteral("a"), QStringLiteral("one"))});
    text = applied(text, {*two.setSegment(QStringLiteral("b"), QStringLiteral("two"))});
    ASSERT_EQ(text, QStringLiteral("one two"));
    text.insert(3, QStringLiteral(","));
    two.observe(text, 4);
    EXPECT_EQ(runTexts(two), (QStringList{QStringLiteral("one"), QStringLiteral(","), QStringLiteral(" two")}));
    EXPECT_EQ(runSources(two), (QList<RunSource>{RunSource::dictated, RunSource::typed, RunSource::dictated}));
}

TEST(DictationDraft, DiffTextPlacesTheEditWhereTheCaretSays)
{
    struct Case
    {
        QString before;
        QString after;
        qsizetype cursor;
        std::optional<TextEdit> edit;
    };
    const QList<Case> cases = {
        {QStringLiteral("aa"), QStringLiteral("aaa"), 1, TextEdit{0, 0, QStringLiteral("a")}},
        {QStringLiteral("aa"), QStringLiteral("aaa"), 3, TextEdit{2, 2, QStringLiteral("a")}},
        {QStringLiteral("same"), QStringLiteral("same"), 2, std::nullopt},
        {QStringLiteral("abcd"), QStringLiteral("ad"), 1, TextEdit{1, 3, QString()}},
        {QStringLiteral("hello"), QStringLiteral("help"), 4, TextEdit{3, 5, QStringLiteral("p")}},
        {QString(), QStringLiteral("x"), 1, TextEdit{0, 0, QStringLiteral("x")}},
        {QStringLiteral("x"), QString(), 0, TextEdit{0, 1, QString()}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diffText(c.before, c.after, c.cursor), c.edit) << c.before.toStdString() << " -> " << c.after.toStdString();
        if (c.edit)
            EXPECT_EQ(applied(c.before, {*c.edit}), c.after);
    }
}

TEST(DictationDraft, MapOffsetMovesOffsetsPastTheEdit)
{
    const TextEdit insert{3, 3, QStringLiteral("ab")};
    const TextEdit replace{2, 5, QStringLiteral("x")};
    EXPECT_EQ(mapOffset(2, insert), 2);
    EXPECT_EQ(mapOffset(3, insert), 5);
    EXPECT_EQ(mapOffset(4, insert), 6);
    EXPECT_EQ(mapOffset(2, replace), 2);
    EXPECT_EQ(mapOffset(3, replace), 3);
    EXPECT_EQ(mapOffset(5, replace), 3);
    EXPECT_EQ(mapOffset(9, replace), 7);
}

class DictationCorrections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        field = applied(field, {*draft.setSegment(QStringLiteral("1"), QStringLiteral("their going"))});
        field = applied(field, {*draft.setSegment(QStringLiteral("2"), QStringLiteral("two the store"))});
        ASSERT_EQ(field, QStringLiteral("Note: their going two the store"));
        sent = draft.snapshot();
        ASSERT_EQ(sent.size(), 3);
    }

    QString idOf(int index) const { return sent.at(index).id; }

    DictationDraft draft = DictationDraft::start(QStringLiteral("Note:"), 5);
    QString field = QStringLiteral("Note:");
    QList<DictationRun> sent;
};

TEST_F(DictationCorrections, TwoCorrectionsApplyFromTheEndAndUndoOnce)
{
    const DictationDraft::Applied done = draft.applyCorrections(
        {{idOf(1), QStringLiteral(" they're going")}, {idOf(2), QStringLiteral(" to the store")}}, sent);
    ASSERT_EQ(done.edits.size(), 2);
    EXPECT_EQ(done.edits.at(0).text, QStringLiteral(" to the store"));
    EXPECT_GT(done.edits.at(0).start, done.edits.at(1).start);
    field = applied(field, done.edits);
    EXPECT_EQ(field, QStringLiteral("Note: they're going to the store"));
    EXPECT_EQ(draft.text(), field);
    EXPECT_EQ(draft.snapshot().at(1).corrected, QStringLiteral(" their going"));

    const QList<TextEdit> undone = draft.undo(done.ids);
    ASSERT_EQ(undone.size(), 2);
    field = applied(field, undone);
    EXPECT_EQ(field, QStringLiteral("Note: their going two the store"));
    EXPECT_EQ(draft.text(), field);
    EXPECT_TRUE(draft.undo(done.ids).isEmpty());
}

TEST_F(DictationCorrections, UnsafeOrIdleCorrectionsAreDropped)
{
    // The right-hand neighbour of run 1 was retyped after sending.
    field.replace(QStringLiteral("two"), QStringLiteral("too"));
    draft.observe(field, 22);
    const DictationDraft::Applied touched = draft.applyCorrections({{idOf(1), QStringLiteral(" they're going")}}, sent);
    EXPECT_TRUE(touched.edits.isEmpty());
    EXPECT_EQ(draft.text(), field);

    DictationDraft fresh = DictationDraft::start(QString(), 0);
    fresh.setSegment(QStringLiteral("x"), QStringLiteral("one line"));
    const QList<DictationRun> snap = fresh.snapshot();
    const QString id = snap.first().id;
    EXPECT_TRUE(fresh.applyCorrections({{id, QStringLiteral("one\nline")}}, snap).edits.isEmpty());
    EXPECT_TRUE(fresh.applyCorrections({{id, QStringLiteral("one \uFFFC")}}, snap).edits.isEmpty());
    EXPECT_TRUE(fresh.applyCorrections({{id, QStringLiteral("one line")}}, snap).edits.isEmpty());
    EXPECT_TRUE(fresh.applyCorrections({{QStringLiteral("r-unknown"), QStringLiteral("x")}}, snap).edits.isEmpty());
    EXPECT_EQ(fresh.text(), QStringLiteral("one line"));
}

TEST_F(DictationCorrections, ACorrectedSegmentStillTakesLaterReports)
{
    const DictationDraft::Applied done = draft.applyCorrections({{idOf(2), QStringLiteral(" to the store")}}, sent);
    field = applied(field, done.edits);
    // The recogniser's next report for segment 2 finds its run as the draft wrote it.
    const std::optional<TextEdit> more = draft.setSegment(QStringLiteral("2"), QStringLiteral("two the store now"));
    ASSERT_TRUE(more.has_value());
    field = applied(field, {*more});
    EXPECT_EQ(field, QStringLiteral("Note: their going two the store now"));
    EXPECT_EQ(draft.text(), field);
}

} // namespace
} // namespace tolvik
