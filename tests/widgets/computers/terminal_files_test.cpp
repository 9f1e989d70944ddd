#include "widgets/computers/terminal_files.h"

#include "support/pump_until.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "widgets/computers/terminal_pane.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct FilesRefusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

TerminalFolderEntry filesEntry(const char* name, const char* type, qint64 size = 0)
{
    return TerminalFolderEntry{QString::fromLatin1(name), QString::fromLatin1(type), size};
}

void filesTurns()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

class TerminalFilesTest : public ::testing::Test
{
protected:
    std::unique_ptr<TerminalFiles> make()
    {
        TerminalPaneSource source;
        source.listFiles = [this](QString, QString path) -> QCoro::Task<TerminalFolder> {
            folderReads.append(path);
            Completer<TerminalFolder> gate;
            folderGates.append(gate);
            return gate.task();
        };
        source.readText = [this](QString, QString path) -> QCoro::Task<TerminalFileText> {
            textReads.append(path);
            Completer<TerminalFileText> gate;
            textGates.append(gate);
            return gate.task();
        };
        source.readFile = [this](QString, QString path) -> QCoro::Task<TerminalPaneFile> {
            fileReads.append(path);
            Completer<TerminalPaneFile> gate;
            fileGates.append(gate);
            return gate.task();
        };
        source.save = [this](const QByteArray& bytes, const QString& name) {
            saves.append({name, bytes});
            return TerminalPaneSaved{QStringLiteral("/home/ada/Downloads/") + name, QStringLiteral("Downloads"), name};
        };
        source.backendFailure = [](const std::exception_ptr& failure) -> std::optional<TerminalPaneFailure> {
            if (const auto* refusal = failureAs<FilesRefusal>(failure))
                return TerminalPaneFailure{QString::fromUtf8(refusal->what())};
            return std::nullopt;
        };
        auto files = std::make_unique<TerminalFiles>(QStringLiteral("e1"), std::move(source));
        QObject::connect(files.get(), &TerminalFiles::said, files.get(), [this](const QString& text) { said.append(text); });
        files->resize(420, 500);
        files->show();
        return files;
    }
    void answerFolder(QList<TerminalFolderEntry> entries, qint64 more = 0)
    {
        folderGates.last().complete(TerminalFolder{std::move(entries), more});
        filesTurns();
    }

    QStringList folderReads;
    QStringList textReads;
    QStringList fileReads;
    QList<Completer<TerminalFolder>> folderGates;
    QList<Completer<TerminalFileText>> textGates;
    QList<Completer<TerminalPaneFile>> fileGates;
    QList<std::pair<QString, QByteArray>> saves;
    QStringList said;
};

TEST_F(TerminalFilesTest, FoldersOneAtATimeWithCrumbs)
{
    const auto files = make();
    ASSERT_EQ(folderReads, QStringList{QString()});
    EXPECT_TRUE(files->loading());
    answerFolder({filesEntry("src", "directory"), filesEntry("notes.txt", "file", 1023), filesEntry("sock", "other")});
    EXPECT_FALSE(files->loading());
    EXPECT_EQ(files->shownRows(), (QStringList{QStringLiteral("src"), QStringLiteral("notes.txt"), QStringLiteral("sock")}));
    EXPECT_EQ(files->crumbs(), QStringList{QStringLiteral("Files")});

    files->openEntry(filesEntry("sock", "other"));
    EXPECT_EQ(folderReads.size(), 1) << "an entry of another type opens nothing";
    files->openEntry(filesEntry("src", "directory"));
    answerFolder({filesEntry("app", "link")});
    files->openEntry(filesEntry("app", "link"));
    answerFolder({filesEntry("lib", "directory")});
    files->openEntry(filesEntry("lib", "directory"));
    answerFolder({});
    EXPECT_EQ(folderReads, (QStringList{QString(), QStringLiteral("src"), QStringLiteral("src/app"), QStringLiteral("src/app/lib")}));
    EXPECT_EQ(files->crumbs(), (QStringList{QStringLiteral("Files"), QStringLiteral("src"), QStringLiteral("app"), QStringLiteral("lib")}));

    // The first segment's crumb reads src; "Files" reads the working folder.
    QList<AppButton*> crumbs;
    for (QWidget* child : files->pane()->title()->findChildren<QWidget*>(QStringLiteral("terminalFiles.crumb")))
        crumbs.append(dynamic_cast<AppButton*>(child));
    ASSERT_EQ(crumbs.size(), 4);
    crumbs[1]->activate();
    EXPECT_EQ(folderReads.last(), QStringLiteral("src"));
    answerFolder({});
    crumbs = {};
    for (QWidget* child : files->pane()->title()->findChildren<QWidget*>(QStringLiteral("terminalFiles.crumb")))
        crumbs.append(dynamic_cast<AppButton*>(child));
    crumbs[0]->activate();
    EXPECT_EQ(folderReads.last(), QString());
}

TEST_F(TerminalFilesTest, AFailedReadKeepsTheListingAndItsCrumbs)
{
    const auto files = make();
    answerFolder({filesEntry("src", "directory")});
    files->openEntry(filesEntry("src", "directory"));
    answerFolder({filesEntry("app", "directory"), filesEntry("a.txt", "file", 10)});

    files->openEntry(filesEntry("app", "directory"));
    folderGates.last().fail(FilesRefusal("That folder is gone."));
    filesTurns();
    EXPECT_EQ(files->error(), QStringLiteral("That folder is gone."));
    EXPECT_EQ(files->path(), QStringLiteral("src"));
    EXPECT_EQ(files->crumbs(), (QStringList{QStringLiteral("Files"), QStringLiteral("src")}));
    EXPECT_EQ(files->shownRows(), (QStringList{QStringLiteral("app"), QStringLiteral("a.txt")}));
    auto* error = files->findChild<QLabel*>(QStringLiteral("terminalFiles.error"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());

    // The refresh reads the folder on screen again; any other failure has the pane's sentence.
    auto* refresh = dynamic_cast<AppIconButton*>(files->pane()->findChild<QWidget*>(QStringLiteral("terminalFiles.refresh")));
    ASSERT_NE(refresh, nullptr);
    refresh->activate();
    EXPECT_EQ(folderReads.last(), QStringLiteral("src"));
    folderGates.last().fail(std::runtime_error("socket closed"));
    filesTurns();
    EXPECT_EQ(files->error(), QStringLiteral("Couldn't read that folder."));
    EXPECT_EQ(files->shownRows(), (QStringList{QStringLiteral("app"), QStringLiteral("a.txt")}));
}

TEST_F(TerminalFilesTest, StaleAnswersChangeNothing)
{
    const auto files = make();
    answerFolder({});
    files->load(QStringLiteral("a"));
    files->load(QStringLiteral("b"));
    folderGates[2].complete(TerminalFolder{{filesEntry("from-b", "file")}, 0});
    folderGates[1].complete(TerminalFolder{{filesEntry("from-a", "file")}, 0});
    filesTurns();
    EXPECT_EQ(files->path(), QStringLiteral("b"));
    EXPECT_EQ(files->shownRows(), QStringList{QStringLiteral("from-b")});

    // Back before the file arrives: the folder shows and the late answer is dropped.
    files->openEntry(filesEntry("from-b", "file"));
    EXPECT_EQ(textReads, QStringList{QStringLiteral("b/from-b")});
    EXPECT_EQ(files->openPath(), QStringLiteral("b/from-b"));
    files->back();
    EXPECT_FALSE(files->loading());
    textGates.last().complete(TerminalFileText{QStringLiteral("from-b"), 3, QStringLiteral("hi\n"), false});
    filesTurns();
    EXPECT_FALSE(files->openPath());
    EXPECT_FALSE(files->openFile());
    EXPECT_EQ(folderReads.size(), 3) << "the way back reads nothing";
    EXPECT_EQ(files->shownRows(), QStringList{QStringLiteral("from-b")});
}

TEST_F(TerminalFilesTest, EmptyFolderWithEntriesLeftOut)
{
    const auto files = make();
    answerFolder({}, 5);
    EXPECT_EQ(files->shownRows(), (QStringList{QStringLiteral("This folder is empty."), QStringLiteral("5 more not listed.")}));
    files->load(QString());
    answerFolder({filesEntry("x", "file")}, 12);
    EXPECT_EQ(files->shownRows(), (QStringList{QStringLiteral("x"), QStringLiteral("12 more not listed.")}));
}

TEST_F(TerminalFilesTest, TextFilesShowTheirLinesAndOthersAnEmptyState)
{
    const auto files = make();
    answerFolder({filesEntry("a.txt", "file", 6)});
    files->openEntry(filesEntry("a.txt", "file", 6));
    EXPECT_NE(files->findChild<QWidget*>(QStringLiteral("terminalFiles.fileSpinner")), nullptr);
    textGates.last().complete(TerminalFileText{QStringLiteral("a.txt"), 6, QStringLiteral("a\r\nb\r\n"), true});
    filesTurns();
    ASSERT_TRUE(files->openFile());
    EXPECT_EQ(files->fileLines()->lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(files->fileLines()->isVisibleTo(files.get()));
    EXPECT_NE(files->findChild<QLabel*>(QStringLiteral("terminalFiles.truncated")), nullptr);
    EXPECT_EQ(files->crumbs(), (QStringList{QStringLiteral("Files"), QStringLiteral("a.txt")}));

    files->view(QStringLiteral("blob.bin"));
    textGates.last().complete(TerminalFileText{QStringLiteral("blob.bin"), 2048, std::nullopt, false});
    filesTurns();
    auto* empty = files->findChild<AppEmptyState*>(QStringLiteral("terminalFiles.notText"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->messageLabel()->text(), QStringLiteral("2.0 KB"));

    files->view(QStringLiteral("locked.txt"));
    textGates.last().fail(std::runtime_error("eof"));
    filesTurns();
    EXPECT_EQ(files->fileError(), QStringLiteral("Couldn't read that file."));
    auto* retry = dynamic_cast<AppButton*>(files->findChild<QWidget*>(QStringLiteral("terminalFiles.retry")));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), QStringLiteral("Read the file again"));
    retry->activate();
    EXPECT_EQ(textReads.last(), QStringLiteral("locked.txt"));
}

TEST_F(TerminalFilesTest, OneDownloadAtATimeSavedAndTold)
{
    const auto files = make();
    answerFolder({filesEntry("a.txt", "file", 6)});
    files->view(QStringLiteral("a.txt"));
    auto* download = dynamic_cast<AppIconButton*>(files->pane()->findChild<QWidget*>(QStringLiteral("terminalFiles.download")));
    ASSERT_NE(download, nullptr);
    download->activate();
    download->activate();
    files->download(QStringLiteral("a.txt"));
    EXPECT_EQ(fileReads, QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(files->downloading());
    fileGates.last().complete(TerminalPaneFile{QStringLiteral("a.txt"), "abc"});
    filesTurns();
    EXPECT_FALSE(files->downloading());
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves.first().second, QByteArray("abc"));
    EXPECT_EQ(said, QStringList{QStringLiteral("Saved a.txt to Downloads")});

    files->download(QStringLiteral("a.txt"));
    fileGates.last().fail(FilesRefusal("The computer is offline."));
    filesTurns();
    files->download(QStringLiteral("a.txt"));
    fileGates.last().fail(std::runtime_error("reset"));
    filesTurns();
    EXPECT_EQ(said, (QStringList{QStringLiteral("Saved a.txt to Downloads"), QStringLiteral("The computer is offline."),
                                 QStringLiteral("Couldn't download that file.")}));
    EXPECT_EQ(saves.size(), 1);
}

} // namespace
} // namespace tolvik
