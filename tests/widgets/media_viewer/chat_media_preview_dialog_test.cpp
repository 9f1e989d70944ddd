#include "widgets/chat/media/chat_media_preview_dialog.h"

#include "services/chat/media_bytes_fetch.h"
#include "services/media/download_save_service.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/chat/media/caption_emoji_button.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/sheet_grab_handle.h"
#include "widgets/ui/motion/motion_mark.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar_host.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QString previewTestPhoto(const QTemporaryDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

PreviewAttachment previewTestItem(const QString& id, const QString& kind, const QString& path = {},
                                  const QString& name = {})
{
    PreviewAttachment item;
    item.id = id;
    item.kind = kind;
    if (!path.isEmpty())
        item.localFilePath = path;
    item.fileName = name.isEmpty() ? id + QStringLiteral(".bin") : name;
    item.qualityMode = kind == QLatin1String("image") ? QStringLiteral("hd") : QStringLiteral("standard");
    return item;
}

// The preview over a shown window, with everything it reports recorded.
struct PreviewHarness
{
    explicit PreviewHarness(QList<PreviewAttachment> items, int initialIndex = 0, QString initialCaption = {},
                            bool closeDrops = false)
    {
        MediaPreviewRequest request;
        request.attachments = std::move(items);
        request.initialIndex = initialIndex;
        request.initialCaption = std::move(initialCaption);
        request.closeDropsAttachments = closeDrops;
        request.recipient = QStringLiteral("Design team");
        request.onSend = [this](QMap<QString, QString> captions) { sent.append(captions); };
        request.onRemove = [this](QString id) { removed.append(id); };
        request.onAddMore = [this](QString caption) { addMoreCaptions.append(caption); };
        request.onReplaceMedia = [this](QString id, QString path) { replaced.append({id, path}); };
        ChatMediaPreviewDeps deps;
        deps.showSnack = [this](const SnackBarRequest& snack) { snacks.append(snack.text); };
        deps.confirmDiscard = [this](QWidget*, QString title, QString message) -> QCoro::Task<bool> {
            asked.append(title + QLatin1Char('|') + message);
            co_return confirmAnswer;
        };
        deps.editPicture = [this](QWidget*, QString path, EditorTool tool) -> QCoro::Task<std::optional<QString>> {
            edits.append({path, tool});
            co_return editResult;
        };
        saveDir = std::make_unique<QTemporaryDir>();
        DownloadSaveServiceOptions options;
        options.downloadsFolder = saveDir->path();
        saver = std::make_unique<DownloadSaveService>(options);
        deps.saveCopy = [this](const QByteArray& bytes, const QString& fileName) {
            return saver->saveBytes(bytes, fileName).location;
        };
        deps.downloadFile = [](QString url) { return fetchMediaBytes(nullptr, std::move(url), std::nullopt); };
        dialog = ChatMediaPreviewDialog::openOver(&window.window, request, deps);
        test::drainEvents();
    }

    // Closed, or already faded out and gone.
    bool closed() const { return dialog.isNull() || dialog->isClosed(); }
    QToolButton* button(const QString& key) const { return dialog->findChild<QToolButton*>(key); }
    void type(const QString& text) const
    {
        dialog->captionField()->setFocus();
        QTest::keyClicks(dialog->captionField(), text);
    }
    void key(int code) const
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(dialog, &press);
    }
    void run(QCoro::Task<void> task) const
    {
        bool done = false;
        spawn([](QCoro::Task<void> inner, bool* flag) -> QCoro::Task<void> {
            co_await std::move(inner);
            *flag = true;
        }(std::move(task), &done),
              "preview test step");
        EXPECT_TRUE(test::pumpUntil([&done] { return done; }));
    }

    test::SnackWindow window;
    QPointer<ChatMediaPreviewDialog> dialog;
    QList<QMap<QString, QString>> sent;
    QStringList removed;
    QStringList addMoreCaptions;
    QList<QPair<QString, QString>> replaced;
    QStringList snacks;
    QStringList asked;
    bool confirmAnswer = false;
    QList<QPair<QString, EditorTool>> edits;
    std::optional<QString> editResult;
    std::unique_ptr<QTemporaryDir> saveDir;
    std::unique_ptr<DownloadSaveService> saver;
};

TEST(ChatMediaPreviewDialog, SendGivesTheCaptionToTheFirstItemAndCloses)
{
    PreviewHarness h({previewTestItem(QStringLiteral("a"), QStringLiteral("file")),
                      previewTestItem(QStringLiteral("b"), QStringLiteral("file")),
                      previewTestItem(QStringLiteral("c"), QStringLiteral("file"))},
                     1);
    h.type(QStringLiteral("hi"));
    QSignalSpy closed(h.dialog.data(), &ChatMediaPreviewDialog::closed);
    QTest::mouseClick(h.button(QStringLiteral("chat-media-send-button")), Qt::LeftButton);
    ASSERT_EQ(h.sent.size(), 1);
    const QMap<QString, QString> expected{{QStringLiteral("a"), QStringLiteral("hi")},
                                          {QStringLiteral("b"), QString()},
                                          {QStringLiteral("c"), QString()}};
    EXPECT_EQ(h.sent.first(), expected);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(h.closed());
}

TEST(ChatMediaPreviewDialog, OpensClampedAndAnEmptyListOffersNothingToSend)
{
    PreviewHarness clamped({previewTestItem(QStringLiteral("a"), QStringLiteral("file")),
                            previewTestItem(QStringLiteral("b"), QStringLiteral("file")),
                            previewTestItem(QStringLiteral("c"), QStringLiteral("file"))},
                           7);
    EXPECT_EQ(clamped.dialog->currentIndex(), 2);
    EXPECT_EQ(clamped.dialog->current()->id, QStringLiteral("c"));

    PreviewHarness empty({});
    EXPECT_EQ(empty.dialog->currentIndex(), 0);
    EXPECT_TRUE(empty.dialog->findChild<QLabel*>(QStringLiteral("mediaPreviewEmpty"))->isVisible());
    EXPECT_FALSE(empty.button(QStringLiteral("chat-media-send-button"))->isEnabled());
    EXPECT_TRUE(empty.button(QStringLiteral("mediaPreviewAddMore"))->isVisible());
    QTest::mouseClick(empty.button(QStringLiteral("chat-media-send-button")), Qt::LeftButton);
    EXPECT_TRUE(empty.sent.isEmpty());
    EXPECT_FALSE(empty.dialog->isClosed());
    // Dimmed through an opacity effect; a control in full view holds none, so it never
    // nests inside the dialog's own fade.
    EXPECT_NE(empty.button(QStringLiteral("chat-media-send-button"))->graphicsEffect(), nullptr);
    EXPECT_EQ(clamped.button(QStringLiteral("chat-media-send-button"))->graphicsEffect(), nullptr);
}

TEST(ChatMediaPreviewDialog, RemovingMovesToTheNewLastItemAndTheLastOneCloses)
{
    PreviewHarness h({previewTestItem(QStringLiteral("a"), QStringLiteral("file")),
                      previewTestItem(QStringLiteral("b"), QStringLiteral("file")),
                      previewTestItem(QStringLiteral("c"), QStringLiteral("file")),
                      previewTestItem(QStringLiteral("d"), QStringLiteral("file"))},
                     3);
    // Only the item on screen carries the remove badge.
    EXPECT_EQ(h.dialog->findChildren<QToolButton*>(QStringLiteral("chat-media-remove-current")).size(), 1);
    QTest::mouseClick(h.button(QStringLiteral("chat-media-remove-current")), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(h.removed, QStringList{QStringLiteral("d")});
    EXPECT_EQ(h.dialog->attachments().size(), 3);
    EXPECT_EQ(h.dialog->currentIndex(), 2);
    EXPECT_EQ(h.dialog->current()->id, QStringLiteral("c"));

    h.dialog->removeAttachment(QStringLiteral("gone"));
    EXPECT_EQ(h.removed.size(), 1);

    h.dialog->removeAttachment(QStringLiteral("a"));
    h.dialog->removeAttachment(QStringLiteral("b"));
    EXPECT_FALSE(h.dialog->isClosed());
    h.dialog->removeAttachment(QStringLiteral("c"));
    EXPECT_EQ(h.removed.last(), QStringLiteral("c"));
    EXPECT_TRUE(h.closed());
    EXPECT_TRUE(h.sent.isEmpty());
}

TEST(ChatMediaPreviewDialog, ArrowKeysPageWithoutWrapping)
{
    PreviewHarness h({previewTestItem(QStringLiteral("a"), QStringLiteral("file")),
                      previewTestItem(QStringLiteral("b"), QStringLiteral("file"))},
                     1);
    EXPECT_TRUE(h.button(QStringLiteral("mediaPreviewPrev"))->isEnabled());
    EXPECT_FALSE(h.button(QStringLiteral("mediaPreviewNext"))->isEnabled());
    h.key(Qt::Key_Right);
    EXPECT_EQ(h.dialog->currentIndex(), 1);
    h.key(Qt::Key_Left);
    EXPECT_EQ(h.dialog->currentIndex(), 0);
    h.key(Qt::Key_Left);
    EXPECT_EQ(h.dialog->currentIndex(), 0);
    EXPECT_FALSE(h.button(QStringLiteral("mediaPreviewPrev"))->isEnabled());
    // The badge followed the selection.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(h.dialog->findChildren<QToolButton*>(QStringLiteral("chat-media-remove-current")).size(), 1);
}

TEST(ChatMediaPreviewDialog, ClosingAsksOnlyForANewCaption)
{
    struct Case
    {
        QString initial;
        QString typed; // appended; "\b" clears the field first
        bool asks;
    };
    const QList<Case> cases{
        {QStringLiteral("trip"), QString(), false},
        {QStringLiteral("trip"), QStringLiteral("   "), false},
        {QStringLiteral("trip"), QStringLiteral("\b"), false},
        {QString(), QStringLiteral("new"), true},
    };
    for (const Case& c : cases) {
        PreviewHarness h({previewTestItem(QStringLiteral("a"), QStringLiteral("file"))}, 0, c.initial);
        if (c.typed == QLatin1String("\b"))
            h.dialog->captionField()->clear();
        else
            h.type(c.typed);
        h.key(Qt::Key_Escape);
        test::drainEvents();
        EXPECT_EQ(!h.asked.isEmpty(), c.asks) << c.typed.toStdString();
        EXPECT_EQ(h.closed(), !c.asks) << c.typed.toStdString();
    }

    PreviewHarness declined({previewTestItem(QStringLiteral("a"), QStringLiteral("file"))}, 0, {}, true);
    declined.type(QStringLiteral("x"));
    declined.run(declined.dialog->confirmDiscardIfNeeded());
    EXPECT_EQ(declined.asked, QStringList{QStringLiteral("Discard?|Discard your caption and the files you just picked?")});
    EXPECT_FALSE(declined.dialog->isClosed());
    declined.confirmAnswer = true;
    declined.run(declined.dialog->confirmDiscardIfNeeded());
    EXPECT_EQ(declined.asked.last(), QStringLiteral("Discard?|Discard your caption and the files you just picked?"));
    EXPECT_TRUE(declined.closed());
    EXPECT_TRUE(declined.removed.isEmpty());
}

TEST(ChatMediaPreviewDialog, QualityAndEditingAreForPhotosWithAFile)
{
    QTemporaryDir dir;
    PreviewHarness h({previewTestItem(QStringLiteral("v"), QStringLiteral("video"), dir.filePath(QStringLiteral("v.mp4"))),
                      previewTestItem(QStringLiteral("p"), QStringLiteral("image"))});
    h.run(h.dialog->toggleHd());
    h.run(h.dialog->editCurrent(EditorTool::draw));
    EXPECT_EQ(h.snacks, (QStringList{QStringLiteral("HD applies to photos"), QStringLiteral("Editing is available for photos")}));
    h.dialog->goNext();
    h.snacks.clear();
    h.run(h.dialog->toggleHd());
    h.run(h.dialog->editCurrent(EditorTool::crop));
    EXPECT_EQ(h.snacks, QStringList{QStringLiteral("Image not ready yet — try again")});
    EXPECT_TRUE(h.replaced.isEmpty());
    EXPECT_TRUE(h.edits.isEmpty());
}

// The edit toolbar's buttons carry their labels as tooltip and accessible name, in order;
// the HD button says the quality the photo goes at and underlines its face while HD is on.
TEST(ChatMediaPreviewDialog, TheEditToolbarNamesEachButton)
{
    QTemporaryDir dir;
    const QString wide = previewTestPhoto(dir, QStringLiteral("wide.png"), QSize(4000, 1000));
    PreviewHarness h({previewTestItem(QStringLiteral("p"), QStringLiteral("image"), wide)});
    auto* toolbar = h.dialog->findChild<QWidget*>(QStringLiteral("mediaEditToolbar"));
    ASSERT_NE(toolbar, nullptr);
    auto tips = [toolbar] {
        QStringList found;
        QLayout* row = toolbar->layout();
        for (int i = 0; i < row->count(); ++i) {
            if (auto* button = qobject_cast<QToolButton*>(row->itemAt(i)->widget())) {
                EXPECT_EQ(button->accessibleName(), button->toolTip());
                found << button->toolTip();
            }
        }
        return found;
    };
    auto* hd = h.dialog->findChild<QToolButton*>(QStringLiteral("mediaPreviewHd"));
    ASSERT_NE(hd, nullptr);
    const bool startsHd = h.dialog->current()->qualityMode == QLatin1String("hd");
    const QString on = QStringLiteral("HD on");
    const QString off = QStringLiteral("HD off");
    EXPECT_EQ(tips(), (QStringList{"Close", "Download", startsHd ? on : off, "Crop & rotate", "Sticker", "Add text", "Draw"}));
    EXPECT_EQ(hd->font().underline(), startsHd);
    EXPECT_EQ(h.dialog->findChild<QToolButton*>(QStringLiteral("mediaPreviewText"))->text(), QStringLiteral("Aa"));
    EXPECT_EQ(hd->text(), QStringLiteral("HD"));

    h.run(h.dialog->toggleHd());
    EXPECT_EQ(hd->toolTip(), startsHd ? off : on);
    EXPECT_EQ(hd->accessibleName(), startsHd ? off : on);
    EXPECT_EQ(hd->font().underline(), !startsHd);
}

TEST(ChatMediaPreviewDialog, StandardQualityWritesANarrowerJpegAndHdRestoresTheFirstFile)
{
    QTemporaryDir dir;
    const QString wide = previewTestPhoto(dir, QStringLiteral("wide.png"), QSize(4000, 1000));
    PreviewHarness h({previewTestItem(QStringLiteral("p"), QStringLiteral("image"), wide)});

    h.run(h.dialog->toggleHd());
    ASSERT_EQ(h.replaced.size(), 1);
    const QString standard = h.replaced.last().second;
    EXPECT_EQ(h.replaced.last().first, QStringLiteral("p"));
    EXPECT_TRUE(QFileInfo(standard).fileName().startsWith(QStringLiteral("std_")));
    // Among the swept temporary files, so old copies are cleaned up.
    EXPECT_TRUE(standard.startsWith(temporaryFilesFolder() + QLatin1Char('/')));
    EXPECT_TRUE(standard.endsWith(QStringLiteral(".jpg")));
    QImageReader reader(standard);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1600, 400));
    EXPECT_EQ(h.dialog->current()->qualityMode, QStringLiteral("standard"));
    EXPECT_EQ(h.snacks.last(), QStringLiteral("Standard quality"));

    // Back and forth: HD is always the very first file.
    for (int round = 0; round < 2; ++round) {
        h.run(h.dialog->toggleHd());
        EXPECT_EQ(h.replaced.last().second, wide);
        EXPECT_EQ(*h.dialog->current()->localFilePath, wide);
        EXPECT_EQ(h.snacks.last(), QStringLiteral("HD quality"));
        h.run(h.dialog->toggleHd());
        EXPECT_NE(h.replaced.last().second, wide);
    }
    h.run(h.dialog->toggleHd());
    EXPECT_EQ(*h.dialog->current()->localFilePath, wide);
    EXPECT_EQ(h.dialog->hdOriginals().value(QStringLiteral("p")), wide);
}

TEST(ChatMediaPreviewDialog, StandardEncodingKeepsNarrowPhotosAndUndecodableBytes)
{
    QImage narrow(1200, 900, QImage::Format_RGB32);
    narrow.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(narrow.save(&buffer, "PNG"));
    const QByteArray jpeg = encodeStandardImage(png);
    EXPECT_NE(jpeg, png);
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    EXPECT_EQ(decoded.size(), QSize(1200, 900));

    const QByteArray junk("not a picture at all");
    EXPECT_EQ(encodeStandardImage(junk), junk);
}

TEST(ChatMediaPreviewDialog, AnEditReplacesTheFileAndKeepsTheQuality)
{
    QTemporaryDir dir;
    const QString photo = previewTestPhoto(dir, QStringLiteral("IMG_0042.jpg"), QSize(300, 200));
    const QString cropped = previewTestPhoto(dir, QStringLiteral("cropped_1.png"), QSize(100, 100));
    PreviewHarness h({previewTestItem(QStringLiteral("p"), QStringLiteral("image"), photo)});
    h.editResult = std::nullopt;
    h.run(h.dialog->editCurrent(EditorTool::sticker));
    ASSERT_EQ(h.edits.size(), 1);
    EXPECT_EQ(h.edits.first().second, EditorTool::sticker);
    EXPECT_TRUE(h.replaced.isEmpty());

    h.editResult = cropped;
    h.run(h.dialog->editCurrent(EditorTool::crop));
    EXPECT_EQ(h.edits.last(), (QPair<QString, EditorTool>{photo, EditorTool::crop}));
    ASSERT_EQ(h.replaced.size(), 1);
    EXPECT_EQ(h.replaced.first(), (QPair<QString, QString>{QStringLiteral("p"), cropped}));
    EXPECT_EQ(*h.dialog->current()->localFilePath, cropped);
    EXPECT_EQ(h.dialog->current()->qualityMode, QStringLiteral("hd"));
}

TEST(ChatMediaPreviewDialog, MentionListFollowsTheWordBeforeTheCaret)
{
    PreviewHarness h({previewTestItem(QStringLiteral("a"), QStringLiteral("file"))});
    h.type(QStringLiteral("@@a"));
    EXPECT_FALSE(h.dialog->mentionQuery());
    h.dialog->captionField()->clear();
    h.type(QStringLiteral("hello @an"));
    ASSERT_TRUE(h.dialog->mentionQuery());
    EXPECT_EQ(*h.dialog->mentionQuery(), QStringLiteral("an"));
    h.dialog->insertMention(QStringLiteral("Ann Lee"));
    EXPECT_EQ(h.dialog->caption(), QStringLiteral("hello @Ann Lee "));
    EXPECT_EQ(h.dialog->captionField()->textCursor().position(), 15);
    EXPECT_FALSE(h.dialog->mentionQuery());
}

TEST(ChatMediaPreviewDialog, EntitiesFilterByTitle)
{
    Entity roadmap;
    roadmap.title = QStringLiteral("Roadmap Q3");
    Entity notes;
    notes.title = QStringLiteral("Meeting notes");
    const QList<Entity> all{roadmap, notes};
    EXPECT_EQ(filterPreviewMentionEntities(all, QStringLiteral("  ")).size(), 2);
    const QList<Entity> found = filterPreviewMentionEntities(all, QStringLiteral(" MAP "));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().title, QStringLiteral("Roadmap Q3"));
}

TEST(ChatMediaPreviewDialog, SavingACopyWritesTheLocalFileOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString photo = previewTestPhoto(dir, QStringLiteral("beach.png"), QSize(20, 20));
    PreviewAttachment local = previewTestItem(QStringLiteral("p"), QStringLiteral("image"), photo,
                                              QStringLiteral("beach.png"));
    PreviewAttachment nothing = previewTestItem(QStringLiteral("n"), QStringLiteral("file"), {},
                                                QStringLiteral("missing.pdf"));
    PreviewHarness h({local, nothing});
    h.run(h.dialog->downloadCurrent());
    EXPECT_EQ(h.snacks, (QStringList{QStringLiteral("Saving…"), QStringLiteral("Saved to Downloads")}));
    QFile saved(QDir(h.saveDir->path()).filePath(QStringLiteral("beach.png")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QFile original(photo);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), original.readAll());

    h.dialog->goNext();
    h.snacks.clear();
    h.run(h.dialog->downloadCurrent());
    EXPECT_EQ(h.snacks.last(), QStringLiteral("Download failed: Exception: nothing to save"));
}

TEST(ChatMediaPreviewDialog, SavingARemoteFileNeedsA200)
{
    test::DevBackendFixture backend;
    devbackend::ScriptedAnswer found;
    found.body = QByteArray("meeting notes");
    found.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/documents/notes.txt"), found);
    devbackend::ScriptedAnswer missing = devbackend::ScriptedAnswer::json(404, Json{{"error", "not found"}});
    missing.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/storage/v1/object/public/documents/gone.txt"), missing);
    const QString base = backend.baseUrl().toString() + QStringLiteral("/storage/v1/object/public/documents/");
    PreviewAttachment notes = previewTestItem(QStringLiteral("n"), QStringLiteral("file"), {}, QStringLiteral("notes.txt"));
    notes.fileUrl = base + QStringLiteral("notes.txt");
    PreviewAttachment gone = previewTestItem(QStringLiteral("g"), QStringLiteral("file"), {}, QStringLiteral("gone.txt"));
    gone.fileUrl = base + QStringLiteral("gone.txt");
    PreviewHarness h({notes, gone});

    h.run(h.dialog->downloadCurrent());
    EXPECT_EQ(h.snacks.last(), QStringLiteral("Saved to Downloads"));
    QFile saved(QDir(h.saveDir->path()).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("meeting notes"));

    h.dialog->goNext();
    h.run(h.dialog->downloadCurrent());
    EXPECT_EQ(h.snacks.last(), QStringLiteral("Download failed: Exception: HTTP 404"));
    EXPECT_FALSE(QFileInfo::exists(QDir(h.saveDir->path()).filePath(QStringLiteral("gone.txt"))));
}

TEST(ChatMediaPreviewDialog, EmojiGoesOverTheSelection)
{
    PreviewHarness h({previewTestItem(QStringLiteral("a"), QStringLiteral("file"))});
    h.type(QStringLiteral("ab"));
    QTextCursor cursor = h.dialog->captionField()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    h.dialog->captionField()->setTextCursor(cursor);
    h.dialog->insertEmoji(QStringLiteral("😀"));
    EXPECT_EQ(h.dialog->caption(), QStringLiteral("😀b"));
    EXPECT_EQ(h.dialog->captionField()->textCursor().position(), 2);
}

TEST(ChatMediaPreviewDialog, PagesShowWhatEachKindIs)
{
    PreviewAttachment voice = previewTestItem(QStringLiteral("v"), QStringLiteral("file"), {},
                                              QStringLiteral("voice.M4A?sig=1"));
    PreviewAttachment archive = previewTestItem(QStringLiteral("z"), QStringLiteral("file"), {},
                                                QStringLiteral("backup.tar.gz"));
    archive.fileSize = 1048576;
    PreviewHarness h({voice, archive});
    // An audio item without a source shows the audio placeholder, not a document card.
    EXPECT_EQ(h.dialog->currentPage()->findChild<QLabel*>(QStringLiteral("mediaPreviewDocFacts")), nullptr);
    h.dialog->goNext();
    auto* facts = h.dialog->currentPage()->findChild<QLabel*>(QStringLiteral("mediaPreviewDocFacts"));
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->text(), QStringLiteral("1.0 MB · GZ"));
}

// A caption editor in a shown window, with the emoji button beside it.
struct CaptionEmojiHarness
{
    CaptionEmojiHarness()
    {
        Preferences::resetForTesting();
        editor = new QPlainTextEdit(&window.window);
        editor->setGeometry(10, 10, 300, 40);
        button = new CaptionEmojiButton(editor, editor, &window.window);
        QObject::connect(button, &CaptionEmojiButton::captionChanged,
                         [this](const QString& text) { changes.append(text); });
        button->move(320, 10);
        editor->show();
        button->show();
        window.window.activateWindow();
        editor->setPlainText(QStringLiteral("ab"));
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        button->setFocus();
    }
    ~CaptionEmojiHarness() { Preferences::resetForTesting(); }

    NativeEmojiSheet* openSheet()
    {
        spawn(button->openPicker(), "caption emoji test");
        NativeEmojiSheet* sheet = nullptr;
        EXPECT_TRUE(test::pumpUntil([&] {
            sheet = window.window.findChild<NativeEmojiSheet*>();
            return sheet && sheet->isVisible() && sheet->height() > 0;
        }));
        return sheet;
    }

    test::SnackWindow window;
    QPlainTextEdit* editor = nullptr;
    CaptionEmojiButton* button = nullptr;
    QStringList changes;
};

TEST(CaptionEmojiButton, TheSheetIs320HighAndAChoiceReplacesTheSelection)
{
    CaptionEmojiHarness h;
    EXPECT_EQ(h.button->objectName(), QStringLiteral("caption-emoji-button"));
    NativeEmojiSheet* sheet = h.openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->height(), CaptionEmojiButton::kSheetHeight);
    // A dialog on this desktop-wide window, without the phone's grab handle.
    auto* panel = qobject_cast<AdaptivePanel*>(PanelRoute::of(sheet)->content());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isSheetForm());
    EXPECT_FALSE(panel->handle()->isVisible());
    EXPECT_LT(panel->width(), h.window.window.width());

    const QPointer<NativeEmojiSheet> open(sheet);
    NativeEmojiGrid* grid = sheet->grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(0).center().toPoint());
    ASSERT_TRUE(test::pumpUntil([&h] { return !h.button->isPicking(); }));
    EXPECT_EQ(h.editor->toPlainText(), QStringLiteral("😀b"));
    EXPECT_EQ(h.editor->textCursor().position(), 2);
    EXPECT_FALSE(h.editor->textCursor().hasSelection());
    EXPECT_EQ(h.changes, QStringList{QStringLiteral("😀b")});
    EXPECT_TRUE(test::pumpUntil([&h] { return h.editor->hasFocus(); })) << "the caption takes the keys again";
    EXPECT_TRUE(test::pumpUntil([&open] { return !open || !open->isVisible(); })) << "the sheet closed";
}

TEST(CaptionEmojiButton, DismissingChangesNothingButStillGivesTheFocusBack)
{
    CaptionEmojiHarness h;
    NativeEmojiSheet* sheet = h.openSheet();
    ASSERT_NE(sheet, nullptr);
    PanelRoute::of(sheet)->dismiss();
    ASSERT_TRUE(test::pumpUntil([&h] { return !h.button->isPicking(); }));
    EXPECT_EQ(h.editor->toPlainText(), QStringLiteral("ab"));
    EXPECT_TRUE(h.changes.isEmpty());
    EXPECT_TRUE(test::pumpUntil([&h] { return h.editor->hasFocus(); }));
}

TEST(CaptionEmojiButton, WithoutAValidSelectionTheEmojiGoesAtTheEnd)
{
    CaptionEmojiHarness h;
    h.button->setChooser([](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("🔥"); });
    QTextCursor cursor = h.editor->textCursor();
    cursor.setPosition(1);
    h.editor->setTextCursor(cursor);
    bool done = false;
    spawn([](CaptionEmojiButton* button, bool* flag) -> QCoro::Task<void> {
        co_await button->openPicker();
        *flag = true;
    }(h.button, &done),
          "caption emoji at the caret");
    ASSERT_TRUE(test::pumpUntil([&done] { return done; }));
    EXPECT_EQ(h.editor->toPlainText(), QStringLiteral("a🔥b")) << "an empty selection inserts at the caret";
    EXPECT_EQ(h.editor->textCursor().position(), 3);
}

TEST(ChatMediaPreviewDialog, PagesSlideOnTheSchedulerAndSurviveRemovalAndClosing)
{
    test::FakeClock clock;
    QTemporaryDir dir;
    PreviewHarness h({previewTestItem(QStringLiteral("a"), QStringLiteral("image"),
                                      previewTestPhoto(dir, QStringLiteral("a.png"), {64, 48})),
                      previewTestItem(QStringLiteral("b"), QStringLiteral("image"),
                                      previewTestPhoto(dir, QStringLiteral("b.png"), {64, 48})),
                      previewTestItem(QStringLiteral("c"), QStringLiteral("file"))});
    clock.advanceMs(300); // the fade in
    ASSERT_FALSE(h.dialog->isSliding());
    auto* slide = h.dialog->findChild<QWidget*>(QStringLiteral("mediaPreviewSlide"));
    ASSERT_NE(slide, nullptr);

    h.key(Qt::Key_Right);
    EXPECT_EQ(h.dialog->currentIndex(), 1) << "the index moves at once";
    EXPECT_TRUE(h.dialog->isSliding());
    EXPECT_TRUE(slide->isVisible());
    clock.advanceMs(200);
    EXPECT_TRUE(h.dialog->isSliding());
    clock.advanceMs(30);
    EXPECT_FALSE(h.dialog->isSliding());
    EXPECT_FALSE(slide->isVisible());

    // Removing the page on screen mid-slide ends the slide; later ticks find nothing to do.
    h.key(Qt::Key_Right);
    ASSERT_TRUE(h.dialog->isSliding());
    h.dialog->removeAttachment(QStringLiteral("c"));
    EXPECT_FALSE(h.dialog->isSliding());
    EXPECT_EQ(h.dialog->currentIndex(), 1);
    clock.advanceMs(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Closing mid-slide, then the dialog going away while time runs on.
    h.key(Qt::Key_Left);
    ASSERT_TRUE(h.dialog->isSliding());
    h.dialog->closePreview();
    EXPECT_FALSE(h.dialog->isSliding());
    clock.advanceMs(400);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(h.closed());
    clock.advanceMs(400);
}

TEST(ChatMediaPreviewDialog, ReducedMotionPagesWithoutSliding)
{
    test::FakeClock clock;
    ReducedMotion::instance().setEnabled(true);
    PreviewHarness h({previewTestItem(QStringLiteral("a"), QStringLiteral("file")),
                      previewTestItem(QStringLiteral("b"), QStringLiteral("file"))});
    h.key(Qt::Key_Right);
    EXPECT_EQ(h.dialog->currentIndex(), 1);
    EXPECT_FALSE(h.dialog->isSliding());
    ReducedMotion::instance().setEnabled(false);
}

} // namespace
} // namespace tolvik
