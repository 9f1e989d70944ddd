#include "widgets/computers/terminal_changes.h"

#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <QCoreApplication>
#include <QAbstractScrollArea>
#include <QImage>
#include <QLabel>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct ChangesRefusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void changesTurns()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// One added file of `lines` lines.
QString changesAddedFile(const char* path, int lines)
{
    QString text = QStringLiteral("diff --git a/%1 b/%1\nnew file mode 100644\n@@ -0,0 +1,%2 @@\n").arg(QLatin1String(path)).arg(lines);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("+x\n");
    return text;
}

TerminalDiff changesDiff(QString text, bool truncated = false, qint64 sharedWith = 0, QString message = {})
{
    TerminalDiff diff;
    diff.diff = std::move(text);
    diff.truncated = truncated;
    diff.sharedWith = sharedWith;
    diff.folder = QStringLiteral("~/src/app");
    diff.message = std::move(message);
    return diff;
}

class TerminalChangesTest : public ::testing::Test
{
protected:
    std::unique_ptr<TerminalChanges> make(QString revision = QStringLiteral("abc:1:3:0"))
    {
        TerminalPaneSource source;
        source.diff = [this](QString executionId) -> QCoro::Task<TerminalDiff> {
            reads.append(executionId);
            Completer<TerminalDiff> gate;
            gates.append(gate);
            return gate.task();
        };
        source.backendFailure = [](const std::exception_ptr& failure) -> std::optional<TerminalPaneFailure> {
            if (const auto* refusal = failureAs<ChangesRefusal>(failure))
                return TerminalPaneFailure{QString::fromUtf8(refusal->what())};
            return std::nullopt;
        };
        auto changes = std::make_unique<TerminalChanges>(QStringLiteral("e1"), std::move(revision), std::move(source));
        changes->resize(480, 600);
        changes->show();
        return changes;
    }
    void answer(TerminalDiff diff, qsizetype gate = -1)
    {
        gates[gate < 0 ? gates.size() - 1 : gate].complete(std::move(diff));
        changesTurns();
    }

    QStringList reads;
    QList<Completer<TerminalDiff>> gates;
};

TEST_F(TerminalChangesTest, FilesFoldAboveFourHundredLinesAndTheSummaryCountsThem)
{
    const auto changes = make();
    ASSERT_EQ(reads, QStringList{QStringLiteral("e1")});
    EXPECT_NE(changes->pane()->findChild<QWidget*>(QStringLiteral("terminalChanges.spinner")), nullptr);
    answer(changesDiff(changesAddedFile("small", 400) + changesAddedFile("big", 401)
                           + QStringLiteral("diff --git a/f b/f\n@@ -3,2 +3,1 @@\n-a\n-b\n+c\n"),
                       true));
    ASSERT_EQ(changes->files().size(), 3);
    EXPECT_TRUE(changes->fileOpen(0));
    EXPECT_FALSE(changes->fileOpen(1));
    EXPECT_TRUE(changes->fileOpen(2));
    EXPECT_EQ(changes->rowKeys(), (QStringList{QStringLiteral("f0"), QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("cut")}));
    EXPECT_EQ(changes->summaryText(), QStringLiteral("3 files +802 \u22122"));
    changes->toggleFile(1);
    changes->toggleFile(0);
    EXPECT_TRUE(changes->fileOpen(1));
    EXPECT_FALSE(changes->fileOpen(0));
    EXPECT_NE(changes->pane()->findChild<QWidget*>(QStringLiteral("terminalChanges.refresh")), nullptr);
}

TEST_F(TerminalChangesTest, RevisionsReadAgainOnlyWhenTheyChange)
{
    const auto changes = make(QStringLiteral("r1"));
    answer(changesDiff(changesAddedFile("one", 1)));
    EXPECT_EQ(changes->summaryText(), QStringLiteral("1 file +1 \u22120"));
    changes->setRevision(QStringLiteral("r1"));
    EXPECT_EQ(reads.size(), 1);
    changes->setRevision(QStringLiteral("r2"));
    EXPECT_EQ(reads.size(), 2);
    changes->setExecutionId(QStringLiteral("e2"));
    EXPECT_EQ(reads.last(), QStringLiteral("e2"));

    // Only the newest read is applied.
    answer(changesDiff(changesAddedFile("newest", 1)), 2);
    answer(changesDiff(changesAddedFile("older", 1)), 1);
    ASSERT_EQ(changes->files().size(), 1);
    EXPECT_EQ(changes->files()[0].path, QStringLiteral("newest"));
}

TEST_F(TerminalChangesTest, AFailedReadKeepsTheLastDiff)
{
    const auto changes = make();
    answer(changesDiff(changesAddedFile("kept", 2), false, 2));
    auto* shared = changes->sharedNote();
    EXPECT_TRUE(shared->isVisible());
    EXPECT_EQ(shared->text(), QStringLiteral("2 other live sessions also run in ~/src/app, so these changes are theirs too."));

    changes->reload();
    gates.last().fail(ChangesRefusal("The computer went away."));
    changesTurns();
    EXPECT_EQ(changes->error(), QStringLiteral("The computer went away."));
    EXPECT_EQ(changes->files()[0].path, QStringLiteral("kept"));
    EXPECT_EQ(changes->rowKeys(), QStringList{QStringLiteral("f0")});

    changes->reload();
    gates.last().fail(std::runtime_error("timeout"));
    changesTurns();
    EXPECT_EQ(changes->error(), QStringLiteral("Couldn't read the changes."));
    auto* error = changes->findChild<QLabel*>(QStringLiteral("terminalChanges.error"));
    EXPECT_TRUE(error->isVisible());

    changes->reload();
    answer(changesDiff(QString(), false, 0, QStringLiteral("Nothing changed yet.")));
    EXPECT_FALSE(changes->error());
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(changes->emptyState()->isVisible());
    EXPECT_EQ(changes->emptyState()->titleLabel()->text(), QStringLiteral("Nothing changed yet."));
    EXPECT_FALSE(changes->sharedNote()->isVisible());
}

TEST_F(TerminalChangesTest, AHunkScrollsSidewaysByItself)
{
    const auto changes = make();
    answer(changesDiff(QStringLiteral("diff --git a/f b/f\n@@ -1 +1 @@\n+") + QString(400, QLatin1Char('w'))
                       + QStringLiteral("\n")));
    auto* list = changes->findChild<QAbstractScrollArea*>(QStringLiteral("terminalChanges.list"));
    ASSERT_NE(list, nullptr);
    const QList<QWidget*> rows = list->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(rows.isEmpty());
    QWidget* row = rows.first();
    ASSERT_GT(row->height(), 60);
    const QPointF inHunk(row->width() / 2.0, row->height() - 8);
    const QImage before = row->grab().toImage();
    QWheelEvent sideways(inHunk, row->mapToGlobal(inHunk), QPoint(), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(row, &sideways);
    EXPECT_TRUE(sideways.isAccepted());
    const QImage after = row->grab().toImage();
    EXPECT_NE(before, after);
    QWheelEvent down(inHunk, row->mapToGlobal(inHunk), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(row, &down);
    EXPECT_FALSE(down.isAccepted()) << "a plain wheel scrolls the list";
    EXPECT_EQ(row->grab().toImage(), after);
}

TEST(TerminalChangedFileTitleTest, RenamedFilesNameBothPaths)
{
    const QList<DiffFile> files = parseUnifiedDiff(
        QStringLiteral("diff --git a/old.txt b/new.txt\nrename from old.txt\nrename to new.txt\ndiff --git a/x b/x\n"));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(terminalChangedFileTitle(files[0]), QStringLiteral("old.txt \u2192 new.txt"));
    EXPECT_EQ(terminalChangedFileTitle(files[1]), QStringLiteral("x"));
}

} // namespace
} // namespace tolvik
