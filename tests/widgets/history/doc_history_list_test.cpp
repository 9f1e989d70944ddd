#include "widgets/history/doc_history_list.h"

#include "widgets/tasks/editor/task_version_preview.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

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
    list.resize(360, 600);
    DocHistoryListInputs inputs;
    inputs.loading = false;
    inputs.entries = {historyEntry("v2", 2), historyEntry("x", std::nullopt), historyEntry("v1", 1)};
    list.setInputs(inputs);
    list.show();
    ASSERT_EQ(list.rows().size(), 3);
    EXPECT_EQ(list.restoreControl(0), HistoryRestoreControl::offered);
    EXPECT_EQ(list.restoreControl(1), HistoryRestoreControl::none);
    EXPECT_TRUE(list.restoreRect(1).isEmpty());

    // A click on the painted "Restore" asks for that entry; a click beside it does not.
    QSignalSpy restores(&list, &DocHistoryList::restoreRequested);
    QSignalSpy previews(&list, &DocHistoryList::previewRequested);
    QTest::mouseClick(list.rows()[2], Qt::LeftButton, {}, list.restoreRect(2).center());
    ASSERT_EQ(restores.size(), 1);
    EXPECT_EQ(restores[0][0].value<HistoryEntry>().id, QStringLiteral("v1"));
    QTest::mouseClick(list.rows()[2], Qt::LeftButton, {}, QPoint(20, list.rows()[2]->height() / 2));
    EXPECT_EQ(restores.size(), 1);
    EXPECT_TRUE(previews.isEmpty()) << "the host offers no preview";

    // Only "Restore" takes the pointer's hand on a row that previews nothing.
    QWidget* row = list.rows()[2];
    const auto hover = [row](QPoint at) {
        QHoverEvent move(QEvent::HoverMove, at, row->mapToGlobal(at), at);
        QApplication::sendEvent(row, &move);
    };
    hover(list.restoreRect(2).center());
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    hover(QPoint(20, row->height() / 2));
    EXPECT_NE(row->cursor().shape(), Qt::PointingHandCursor);

    inputs.restoringId = QStringLiteral("v2");
    list.setInputs(inputs);
    EXPECT_EQ(list.restoreControl(0), HistoryRestoreControl::restoring);
    EXPECT_NE(list.rows()[0]->findChild<QWidget*>(QStringLiteral("doc-history-restoring")), nullptr);
    EXPECT_EQ(list.restoreControl(2), HistoryRestoreControl::held);
    QTest::mouseClick(list.rows()[2], Qt::LeftButton, {}, list.restoreRect(2).center());
    EXPECT_EQ(restores.size(), 1) << "held while another version is restored";
}

TEST(DocHistoryListTest, TheKeyboardAndScreenReadersReachTheRowAndItsRestore)
{
    HistoryEntry body = historyEntry("v3", 3, "edit", Json{{"content", "Old text"}});
    QWidget window;
    auto* list = new DocHistoryList(&window);
    auto* after = new QWidget(&window);
    after->setFocusPolicy(Qt::TabFocus);
    window.resize(360, 600);
    list->resize(360, 500);
    after->setGeometry(0, 520, 40, 20);
    DocHistoryListInputs inputs;
    inputs.loading = false;
    inputs.offersPreview = true;
    inputs.entries = {body};
    list->setInputs(inputs);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* row = list->rows()[0];
    QSignalSpy restores(list, &DocHistoryList::restoreRequested);
    QSignalSpy previews(list, &DocHistoryList::previewRequested);

    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(previews.size(), 1) << "the row itself previews";
    QTest::keyClick(row, Qt::Key_Tab);
    EXPECT_TRUE(row->hasFocus()) << "Tab moves onto the row's own restore";
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(restores.size(), 1);
    EXPECT_EQ(previews.size(), 1);
    QTest::keyClick(row, Qt::Key_Tab);
    EXPECT_FALSE(row->hasFocus()) << "then on past the row";

    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_TRUE(node->text(QAccessible::Name).startsWith(QStringLiteral("Version 3")));
    ASSERT_GE(node->childCount(), 1);
    QAccessibleInterface* restore = node->child(0);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(QAccessible::Name), QStringLiteral("Restore"));
    EXPECT_EQ(restore->role(), QAccessible::Button);
    EXPECT_EQ(node->indexOfChild(restore), 0);
    EXPECT_EQ(restore->parent(), node);
    auto* press = restore->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(restores.size(), 2);
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(previews.size(), 2);
}

TEST(DocHistoryListTest, RowsStackAtTheirOwnHeightsWithoutOverlapping)
{
    HistoryEntry file = historyEntry("f", 4, "edit", Json{{"file", {{"file_name", "report.pdf"}}}});
    file.fieldChanged = QStringLiteral("file");
    DocHistoryList list;
    list.resize(360, 300);
    DocHistoryListInputs inputs;
    inputs.loading = false;
    for (int i = 0; i < 12; ++i)
        inputs.entries.append(i % 3 ? historyEntry(QByteArray::number(i).constData(), i) : file);
    list.setInputs(inputs);
    list.show();
    QApplication::processEvents();
    const QList<QWidget*> rows = list.rows();
    ASSERT_EQ(rows.size(), 12);
    for (int i = 1; i < rows.size(); ++i) {
        EXPECT_GT(rows[i]->geometry().top(), rows[i - 1]->geometry().bottom()) << i;
        EXPECT_EQ(rows[i]->width(), rows[0]->width());
    }
    EXPECT_GT(rows[0]->height(), rows[1]->height()) << "a file change has a line more";
    // Taller than the list: the column scrolls instead of squeezing the rows.
    EXPECT_GT(rows.last()->mapTo(&list, QPoint(0, rows.last()->height())).y(), list.height());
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
