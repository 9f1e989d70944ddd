#include "widgets/history/doc_history_list.h"

#include "widgets/tasks/editor/task_version_preview.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

HistoryEntry historyEntry(const char* id, std::optional<qint64> number, const char* change = "edit", Json snapshot = Json::object())
{
    HistoryEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.versionNumber = number;
    entry.changeType = QString::fromLatin1(change);
    entry.snapshot = std::move(snapshot);
    return entry;
}

TEST(DocHistoryListTest, RowsNameTheirChangeAndPickTheirIcon)
{
    HistoryEntry summarized = historyEntry("a", 3);
    summarized.summary = QStringLiteral("Renamed");
    HistoryEntry file = historyEntry("b", 4, "edit", Json{{"file", {{"file_name", "a.pdf"}}}});
    file.fieldChanged = QStringLiteral("file");
    HistoryEntry restoredFile = file;
    restoredFile.changeType = QStringLiteral("restore");
    HistoryEntry unnumbered = historyEntry("c", std::nullopt, "merge_in");
    unnumbered.type = QStringLiteral("version");

    struct Case
    {
        HistoryEntry entry;
        QString label;
        HistoryRowIcon icon;
    };
    const Case cases[] = {
        {summarized, QStringLiteral("Renamed"), HistoryRowIcon::edit},
        {historyEntry("d", 2), QStringLiteral("Version 2"), HistoryRowIcon::edit},
        {file, QStringLiteral("Replaced the file"), HistoryRowIcon::fileReplaced},
        {restoredFile, QStringLiteral("Replaced the file"), HistoryRowIcon::restore},
        {unnumbered, QStringLiteral("merge_in"), HistoryRowIcon::mergeIn},
        {historyEntry("e", std::nullopt, "merge_out"), QStringLiteral("merge_out"), HistoryRowIcon::mergeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.id.toStdString());
        EXPECT_EQ(historyRowLabel(c.entry), c.label);
        EXPECT_EQ(historyRowIcon(c.entry), c.icon);
    }
    EXPECT_FALSE(historyRowPreviewable(file)) << "a file change has no body to show";
    EXPECT_FALSE(historyRowPreviewable(historyEntry("f", 5))) << "no body";
    EXPECT_TRUE(historyRowPreviewable(historyEntry("g", 5, "edit", Json{{"description", "x"}})));
}

TEST(DocHistoryListTest, OnlyNumberedVersionsOfferRestoreAndARestoreInFlightHoldsTheOthers)
{
    DocHistoryList list;
    DocHistoryListInputs inputs;
    inputs.loading = false;
    inputs.entries = {historyEntry("v2", 2), historyEntry("x", std::nullopt), historyEntry("v1", 1)};
    list.setInputs(inputs);
    ASSERT_EQ(list.rows().size(), 3);
    EXPECT_NE(list.rows()[0]->findChild<AppButton*>(QStringLiteral("doc-history-restore")), nullptr);
    EXPECT_EQ(list.rows()[1]->findChild<AppButton*>(QStringLiteral("doc-history-restore")), nullptr);

    QSignalSpy restores(&list, &DocHistoryList::restoreRequested);
    list.rows()[2]->findChild<AppButton*>(QStringLiteral("doc-history-restore"))->activate();
    ASSERT_EQ(restores.size(), 1);

    inputs.restoringId = QStringLiteral("v2");
    list.setInputs(inputs);
    EXPECT_EQ(list.rows()[0]->findChild<AppButton*>(QStringLiteral("doc-history-restore")), nullptr);
    EXPECT_NE(list.rows()[0]->findChild<QWidget*>(QStringLiteral("doc-history-restoring")), nullptr);
    EXPECT_FALSE(list.rows()[2]->findChild<AppButton*>(QStringLiteral("doc-history-restore"))->interactionEnabled());
}

TEST(DocHistoryListTest, ARowShowsItsLabelAFilesNameAndItsTimeWithItsRestoreBesideThem)
{
    HistoryEntry file = historyEntry("f", 4, "edit", Json{{"file", {{"file_name", "report.pdf"}}}});
    file.fieldChanged = QStringLiteral("file");
    file.timestamp = Instant::fromMillis(1'700'000'000'000 - 3'600'000);
    HistoryEntry plain = historyEntry("p", std::nullopt);
    plain.timestamp = Instant::fromMillis(1'700'000'000'000 - 60'000);
    DocHistoryList list;
    list.resize(360, 600);
    DocHistoryListInputs inputs;
    inputs.loading = false;
    inputs.entries = {file, plain};
    inputs.now = Instant::fromMillis(1'700'000'000'000);
    list.setInputs(inputs);
    list.show();
    ASSERT_EQ(list.rows().size(), 2);
    const QStringList fileLines = list.rowTexts(0);
    ASSERT_EQ(fileLines.size(), 3);
    EXPECT_EQ(fileLines[0], historyRowLabel(file));
    EXPECT_EQ(fileLines[1], QStringLiteral("report.pdf"));
    EXPECT_EQ(fileLines[2], file.timeAgo(inputs.now));
    EXPECT_EQ(list.rowTexts(1).size(), 2) << "no file line for a plain edit";
    // The restore control sits inside the row at its end, clear of the texts' start.
    QWidget* row = list.rows()[0];
    auto* restore = row->findChild<AppButton*>(QStringLiteral("doc-history-restore"));
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(row->rect().contains(restore->geometry()));
    EXPECT_GT(restore->geometry().left(), row->width() / 2);
    EXPECT_GE(row->height(), restore->geometry().height());
}

TEST(DocHistoryListTest, EmptyStatesSayWhyAndAReloadKeepsTheRows)
{
    DocHistoryList list;
    EXPECT_TRUE(list.spinnerShown());
    DocHistoryListInputs inputs;
    inputs.loading = false;
    inputs.failed = true;
    list.setInputs(inputs);
    EXPECT_EQ(list.stateText(), QStringLiteral("Couldn't load the history"));
    QSignalSpy retries(&list, &DocHistoryList::retryRequested);
    list.findChild<AppButton*>(QStringLiteral("doc-history-retry"))->activate();
    EXPECT_EQ(retries.size(), 1);

    inputs.failed = false;
    list.setInputs(inputs);
    EXPECT_EQ(list.stateText(), QStringLiteral("No version history yet"));

    inputs.entries = {historyEntry("v1", 1)};
    inputs.loading = true; // a reload while rows are shown
    list.setInputs(inputs);
    EXPECT_FALSE(list.spinnerShown());
    EXPECT_EQ(list.rows().size(), 1);
}

TEST(TaskVersionPreviewTest, ShowsOnlyTheBlocksTheSnapshotHas)
{
    const TaskVersionPreview full(historyEntry(
        "v1", 1, "edit",
        Json{{"description", "Why"}, {"blocks", "x"}, {"dependsOn", {"a", "b"}}, {"quest_document", "Body"}, {"content", "Old"}}));
    EXPECT_EQ(full.sectionTitles(),
              (QStringList{QStringLiteral("Description"), QStringLiteral("Relations"), QStringLiteral("Content")}));
    EXPECT_TRUE(full.shownTexts().contains(QStringLiteral("Depends on: a, b")));
    EXPECT_TRUE(full.shownTexts().contains(QStringLiteral("Body")));
    EXPECT_FALSE(full.shownTexts().join(QLatin1Char('|')).contains(QStringLiteral("Blocks: ")));
    EXPECT_FALSE(full.shownTexts().contains(QStringLiteral("(no content captured for this version)")));

    const TaskVersionPreview onlyDescription(historyEntry("v2", 2, "edit", Json{{"priority", "none"}, {"description", "Why"}}));
    EXPECT_EQ(onlyDescription.sectionTitles(), QStringList{QStringLiteral("Description")});
    EXPECT_FALSE(onlyDescription.statusLineShown());

    const TaskVersionPreview empty(historyEntry("v3", 3));
    EXPECT_EQ(empty.shownTexts(), QStringList{QStringLiteral("(no content captured for this version)")});

    const TaskVersionPreviewBar bar(std::nullopt);
    EXPECT_EQ(bar.text(), QStringLiteral("Viewing version"));
    EXPECT_EQ(bar.exitButton()->objectName(), QStringLiteral("task-preview-exit"));
}

} // namespace
} // namespace tolvik
