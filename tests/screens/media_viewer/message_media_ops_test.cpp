#include "screens/media_viewer/message_media_ops.h"

#include "services/chat/chat_media_backend_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// Where the share panel and editor hooks record what they were handed.
struct MediaOpsRecord
{
    QList<QStringList> shared;
    QList<std::optional<QString>> texts;
    QStringList edited;
    QRect anchor;
};

class MessageMediaOpsTest : public test::ChatMediaBackendTest
{
protected:
    MessageMediaOps opsWith(bool hooks)
    {
        MessageMediaOps::Options options;
        options.temporaryFolder = temp.path();
        if (hooks) {
            auto record = this->record;
            options.hooks.shareFiles = [record](QWidget*, QStringList paths, std::optional<QString> text,
                                                QRect anchor) -> QCoro::Task<void> {
                record->shared.append(paths);
                record->texts.append(text);
                record->anchor = anchor;
                co_return;
            };
            options.hooks.editImage = [record](QWidget*, QString path) -> QCoro::Task<std::optional<QString>> {
                record->edited.append(path);
                co_return std::nullopt;
            };
        }
        return MessageMediaOps(options);
    }

    QString served(const QString& name, int status = 200, const QByteArray& body = "png")
    {
        const QString path = QStringLiteral("/storage/v1/object/public/chat/") + name;
        backend->overrideRoute("GET", path, devbackend::ScriptedAnswer{status, {}, body, 0, false, false, 0});
        return backend.baseUrl().toString() + path;
    }

    MediaShareFile fileOf(const QString& url, std::optional<QString> name = std::nullopt)
    {
        MediaShareFile file;
        file.url = url;
        file.name = std::move(name);
        return file;
    }

    QString snackText() const { return window.snacks->currentText(); }

    std::shared_ptr<MediaOpsRecord> record = std::make_shared<MediaOpsRecord>();
    test::SnackWindow window;
    QTemporaryDir temp;
};

TEST(MessageMediaOpsNames, SeveralFilesAreNumberedAndNamelessOnesMadeUp)
{
    MediaShareFile named;
    named.name = QStringLiteral("a.png");
    MediaShareFile nameless;
    MediaShareFile unsafe;
    unsafe.name = QStringLiteral("../x:y.png");
    EXPECT_EQ(MessageMediaOps::shareNames({named}, 42), QStringList{QStringLiteral("a.png")});
    EXPECT_EQ(MessageMediaOps::shareNames({nameless}, 42), QStringList{QStringLiteral("image_42.jpg")});
    EXPECT_EQ(MessageMediaOps::shareNames({named, nameless, unsafe}, 7),
              (QStringList{QStringLiteral("0_a.png"), QStringLiteral("1_image_7.jpg"), QStringLiteral("2_.._x_y.png")}));
}

TEST_F(MessageMediaOpsTest, SharesEveryFileUnderItsNumberedNameWithTheTrimmedCaption)
{
    const MessageMediaOps ops = opsWith(true);
    const QList<MediaShareFile> three{fileOf(served(QStringLiteral("1.png")), QStringLiteral("one.png")),
                                      fileOf(served(QStringLiteral("2.png"))),
                                      fileOf(served(QStringLiteral("3.png")), QStringLiteral("three.png"))};
    test::waitForTask(ops.shareFiles(&window.window, three, QStringLiteral("  look  ")));
    ASSERT_EQ(record->shared.size(), 1);
    QStringList names;
    for (const QString& path : record->shared.first())
        names.append(QFileInfo(path).fileName());
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0], QStringLiteral("0_one.png"));
    EXPECT_TRUE(names[1].startsWith(QStringLiteral("1_image_"))) << names[1].toStdString();
    EXPECT_EQ(names[2], QStringLiteral("2_three.png"));
    EXPECT_EQ(record->texts.first(), std::optional<QString>(QStringLiteral("look")));
    EXPECT_EQ(record->anchor.topLeft(), QPoint(0, 0));

    // One image keeps its own name; a caption of spaces shares no text.
    test::waitForTask(ops.shareImage(&window.window, served(QStringLiteral("4.png")), QStringLiteral("a.png"),
                                     QStringLiteral("   "), false));
    ASSERT_EQ(record->shared.size(), 2);
    EXPECT_EQ(QFileInfo(record->shared[1].first()).fileName(), QStringLiteral("a.png"));
    EXPECT_EQ(record->texts[1], std::nullopt);
}

TEST_F(MessageMediaOpsTest, AFailedFileSharesNothingAndSaysWhy)
{
    const MessageMediaOps ops = opsWith(true);
    test::waitForTask(ops.shareFiles(&window.window,
                                     {fileOf(served(QStringLiteral("ok.png"))),
                                      fileOf(served(QStringLiteral("gone.png"), 404))},
                                     std::nullopt));
    EXPECT_TRUE(record->shared.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Failed to share image: Failed to download image (status 404)"));
}

TEST_F(MessageMediaOpsTest, WithoutASharePanelTheFilesGoToTheClipboard)
{
    const MessageMediaOps ops = opsWith(false);
    test::waitForTask(ops.shareImage(&window.window, served(QStringLiteral("c.png")), QStringLiteral("c.png"),
                                     std::nullopt, false));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(QFileInfo(data->urls().first().toLocalFile()).fileName(), QStringLiteral("c.png"));
    EXPECT_EQ(snackText(), QStringLiteral("Copied to clipboard"));
}

TEST_F(MessageMediaOpsTest, TheEditorOpensOnALocalCopyOnlyWhenOneCouldBeHad)
{
    const MessageMediaOps ops = opsWith(true);
    test::waitForTask(ops.editImage(&window.window, served(QStringLiteral("e.png"), 500), QStringLiteral("e.png"), false));
    EXPECT_TRUE(record->edited.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Could not open editor: Failed to load image (status 500)"));

    // Another sender's message naming a file of this device opens nothing.
    QTemporaryDir device;
    const QString own = device.filePath(QStringLiteral("mine.png"));
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    window.snacks->clear();
    test::waitForTask(ops.editImage(&window.window, QUrl::fromLocalFile(own).toString(), QString(), false));
    EXPECT_TRUE(record->edited.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Could not open editor: Local image does not exist"));

    // The viewer's own file is edited where it is (the editor never writes over it).
    test::waitForTask(ops.editImage(&window.window, QUrl::fromLocalFile(own).toString(), QString(), true));
    EXPECT_EQ(record->edited, QStringList{own});

    test::waitForTask(ops.editImage(&window.window, served(QStringLiteral("f.png")), QStringLiteral("f.png"), false));
    ASSERT_EQ(record->edited.size(), 2);
    EXPECT_EQ(QFileInfo(record->edited[1]).fileName(), QStringLiteral("f.png"));
    EXPECT_TRUE(record->edited[1].startsWith(temp.path()));
}

TEST_F(MessageMediaOpsTest, VideosAreNotEditedAndEditingWithoutAnEditorSaysSo)
{
    MessageMediaOps::refuseVideoEdit(&window.window);
    EXPECT_EQ(snackText(), QStringLiteral("Editing is available for photos"));

    window.snacks->clear();
    const MessageMediaOps ops = opsWith(false);
    test::waitForTask(ops.editImage(&window.window, served(QStringLiteral("g.png")), QStringLiteral("g.png"), false));
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Could not open editor: ")));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/storage/v1/object/public/chat/g.png")).isEmpty());
}

} // namespace
} // namespace tolvik
