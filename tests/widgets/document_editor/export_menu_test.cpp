#include "widgets/document_editor/export_menu.h"

#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "widgets/media_viewer/system_share_sheet.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

class RecordingShareSheet final : public SystemShareSheet
{
public:
    QCoro::Task<void> share(SystemShareRequest request) override
    {
        if (refuse)
            throw std::runtime_error("no share sheet");
        shared.push_back(std::move(request));
        co_return;
    }
    std::vector<SystemShareRequest> shared;
    bool refuse = false;
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportMenuTest : public ::testing::Test
{
protected:
    ExportMenu& make(const QString& title, const QString& markdown)
    {
        ExportMenuDeps deps;
        deps.shareSheet = &sheet;
        deps.folder = folder.path();
        deps.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return openWorks;
        };
        menu = std::make_unique<ExportMenu>(title, markdown, std::move(deps), &snacks.window);
        return *menu;
    }

    QTemporaryDir folder;
    RecordingShareSheet sheet;
    QList<QUrl> opened;
    bool openWorks = true;
    test::SnackWindow snacks;
    std::unique_ptr<ExportMenu> menu;
};

TEST_F(ExportMenuTest, MarkdownAndTextKeepEveryByteAndHtmlIsThePage)
{
    const QString markdown = QStringLiteral("# Plan\n\n*bold* \u00e9 <b>x</b>\n  ");
    ExportMenu& exports = make(QStringLiteral("Plan"), markdown);
    test::waitForTask(exports.exportMarkdown(&snacks.window));
    test::waitForTask(exports.exportText(&snacks.window));
    test::waitForTask(exports.exportHtml(&snacks.window));
    ASSERT_EQ(sheet.shared.size(), 3u);
    const QStringList names = {QStringLiteral("Plan.md"), QStringLiteral("Plan.txt"), QStringLiteral("Plan.html")};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sheet.shared[i].files.size(), 1);
        EXPECT_TRUE(sheet.shared[i].files[0].endsWith(QStringLiteral("/") + names[i])) << sheet.shared[i].files[0].toStdString();
        EXPECT_TRUE(sheet.shared[i].files[0].startsWith(folder.path()));
    }
    EXPECT_EQ(readAll(sheet.shared[0].files[0]), markdown.toUtf8());
    EXPECT_EQ(readAll(sheet.shared[1].files[0]), markdown.toUtf8());
    const QByteArray html = readAll(sheet.shared[2].files[0]);
    EXPECT_TRUE(html.contains("<p>*bold* \xc3\xa9 &lt;b&gt;x&lt;/b&gt;</p>\n\n</body></html>")) << html.constData();

    // The content given later is what goes.
    exports.setContent(QStringLiteral("Plan"), QStringLiteral("typed"));
    test::waitForTask(exports.exportMarkdown(&snacks.window));
    EXPECT_EQ(readAll(sheet.shared.back().files[0]), QByteArray("typed"));
}

TEST_F(ExportMenuTest, ThePrintPageOpensInTheBrowserAndFailuresAreTold)
{
    ExportMenu& exports = make(QStringLiteral("Plan"), QStringLiteral("text"));
    test::waitForTask(exports.exportPdf(&snacks.window));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/Plan_print.html")));
    EXPECT_TRUE(readAll(opened[0].toLocalFile()).contains("@media print"));

    openWorks = false;
    test::waitForTask(exports.exportPdf(&snacks.window));
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("PDF export failed: the browser could not be opened"));
    snacks.snacks->clear();

    sheet.refuse = true;
    test::waitForTask(exports.exportHtml(&snacks.window));
    EXPECT_EQ(snacks.snacks->currentText(), QStringLiteral("Export failed: no share sheet"));
}

} // namespace
} // namespace tolvik
