#include "widgets/media_viewer/image_crop_screen.h"
#include "widgets/media_viewer/media_editor_screen.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "utils/files/temp_files.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A picture of `size`: left half red, right half blue.
QString editorTestPicture(const QTemporaryDir& dir, QSize size, const QString& name = QStringLiteral("source.png"))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixelColor(x, y, Qt::blue);
    }
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

QByteArray editorTestDigest(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The temporary files whose names start with `prefix`.
QStringList editorTestOutputs(const QString& prefix)
{
    QStringList found;
    QDirIterator it(temporaryFilesFolder(), {prefix + QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

struct EditorHarness
{
    explicit EditorHarness(EditorTool tool, QSize picture = QSize(200, 100))
    {
        path = editorTestPicture(dir, picture);
        screen = new MediaEditorScreen(path, tool, &window.window);
        screen->setGeometry(window.window.rect());
        screen->show();
        test::drainEvents();
    }
    PanelRoute* topRoute() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }

    QTemporaryDir dir;
    test::SnackWindow window;
    QString path;
    MediaEditorScreen* screen = nullptr;
};

TEST(MediaEditorScreen, TheOpeningToolDecidesDrawingModeAndTheFirstQuestion)
{
    struct Case
    {
        EditorTool tool;
        bool drawing;
        const char* opens; // object name inside the panel, or null for none
    };
    const Case cases[] = {
        {EditorTool::draw, true, nullptr},
        {EditorTool::text, false, "mediaEditorTextField"},
        {EditorTool::sticker, false, "mediaEditorEmojiSheet"},
        {EditorTool::crop, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(editorToolText(c.tool).toStdString());
        EditorHarness h(c.tool);
        EXPECT_EQ(h.screen->isDrawing(), c.drawing);
        PanelRoute* route = h.topRoute();
        if (!c.opens) {
            EXPECT_EQ(route, nullptr);
            continue;
        }
        ASSERT_NE(route, nullptr);
        EXPECT_NE(route->findChild<QWidget*>(QString::fromLatin1(c.opens)), nullptr);
    }
}

TEST(MediaEditorScreen, TextAndEmojiAnswersBecomeLabelsAndStopDrawing)
{
    EditorHarness h(EditorTool::draw);
    h.screen->setPenColor(MediaEditorScreen::palette()[3]);
    h.screen->addText();
    test::drainEvents();
    PanelRoute* route = h.topRoute();
    ASSERT_NE(route, nullptr);
    route->findChild<QLineEdit*>(QStringLiteral("mediaEditorTextField"))->setText(QStringLiteral("  Hello  "));
    route->findChild<AppButton*>(QStringLiteral("mediaEditorTextAdd"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return h.screen->overlays().size() == 1; }));
    const MediaEditorScreen::Overlay text = h.screen->overlays().first();
    EXPECT_EQ(text.text, QStringLiteral("Hello"));
    EXPECT_EQ(text.position, QPointF(80, 160));
    EXPECT_EQ(text.color, MediaEditorScreen::palette()[3]);
    EXPECT_FALSE(text.isEmoji);
    EXPECT_FALSE(h.screen->isDrawing());

    // A blank answer adds nothing.
    h.screen->addText();
    test::drainEvents();
    route = h.topRoute();
    ASSERT_NE(route, nullptr);
    route->findChild<QLineEdit*>(QStringLiteral("mediaEditorTextField"))->setText(QStringLiteral("   "));
    route->findChild<AppButton*>(QStringLiteral("mediaEditorTextAdd"))->activate();
    test::drainEvents();
    EXPECT_EQ(h.screen->overlays().size(), 1);

    h.screen->toggleDrawing();
    h.screen->pickEmoji();
    test::drainEvents();
    route = h.topRoute();
    ASSERT_NE(route, nullptr);
    const QList<QToolButton*> cells = route->findChildren<QToolButton*>(QStringLiteral("mediaEditorEmojiCell"));
    ASSERT_EQ(cells.size(), 16);
    EXPECT_EQ(cells[6]->text(), QString::fromUtf8("\u2764\uFE0F"));
    cells[4]->click();
    ASSERT_TRUE(test::pumpUntil([&] { return h.screen->overlays().size() == 2; }));
    const MediaEditorScreen::Overlay sticker = h.screen->overlays().last();
    EXPECT_EQ(sticker.text, QStringLiteral("🔥"));
    EXPECT_TRUE(sticker.isEmoji);
    EXPECT_EQ(sticker.position, QPointF(120, 200));
    EXPECT_DOUBLE_EQ(sticker.scale, 1.6);
    EXPECT_FALSE(h.screen->isDrawing());
}

TEST(MediaEditorScreen, DrawingFollowsThePointerAndLabelsMoveEvenWhileDrawing)
{
    EditorHarness h(EditorTool::draw);
    QWidget* canvas = h.screen->canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(canvas, QPoint(30, 12));
    QTest::mouseMove(canvas, QPoint(50, 40));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(50, 40));
    ASSERT_EQ(h.screen->strokes().size(), 1);
    EXPECT_EQ(h.screen->strokes()[0].points, (QList<QPointF>{QPointF(10, 10), QPointF(30, 12), QPointF(50, 40)}));
    EXPECT_EQ(h.screen->strokes()[0].color, MediaEditorScreen::palette()[0]);

    // A later colour changes later strokes only.
    h.screen->setPenColor(MediaEditorScreen::palette()[2]);
    h.screen->canvasPressed(QPointF(5, 5));
    h.screen->canvasReleased();
    EXPECT_EQ(h.screen->strokes()[0].color, MediaEditorScreen::palette()[0]);
    EXPECT_EQ(h.screen->strokes()[1].color, MediaEditorScreen::palette()[2]);
    EXPECT_EQ(h.screen->strokes()[1].points.size(), 1);

    h.screen->addTextOverlay(QStringLiteral("Label"));
    ASSERT_FALSE(h.screen->isDrawing());
    h.screen->toggleDrawing();
    ASSERT_TRUE(h.screen->isDrawing());
    const QPointF on = QPointF(80, 160) + QPointF(4, 4);
    h.screen->canvasPressed(on);
    h.screen->canvasMoved(on + QPointF(20, 10));
    h.screen->canvasReleased();
    EXPECT_EQ(h.screen->overlays()[0].position, QPointF(100, 170));
    EXPECT_EQ(h.screen->strokes().size(), 2); // the drag drew nothing

    // With drawing off a drag on the picture draws nothing.
    h.screen->toggleDrawing();
    h.screen->canvasPressed(QPointF(300, 300));
    h.screen->canvasMoved(QPointF(320, 320));
    h.screen->canvasReleased();
    EXPECT_EQ(h.screen->strokes().size(), 2);
}

TEST(MediaEditorScreen, UndoTakesLabelsBeforeStrokes)
{
    EditorHarness h(EditorTool::draw);
    auto* undo = h.screen->findChild<QToolButton*>(QStringLiteral("mediaEditorUndo"));
    EXPECT_FALSE(undo->isEnabled());
    h.screen->canvasPressed(QPointF(10, 10));
    h.screen->canvasReleased();
    h.screen->addTextOverlay(QStringLiteral("text"));
    h.screen->toggleDrawing();
    h.screen->canvasPressed(QPointF(300, 300));
    h.screen->canvasMoved(QPointF(310, 310));
    h.screen->canvasReleased();
    ASSERT_EQ(h.screen->strokes().size(), 2);
    EXPECT_TRUE(undo->isEnabled());

    undo->click();
    EXPECT_TRUE(h.screen->overlays().isEmpty());
    EXPECT_EQ(h.screen->strokes().size(), 2);
    undo->click();
    ASSERT_EQ(h.screen->strokes().size(), 1);
    EXPECT_EQ(h.screen->strokes()[0].points.first(), QPointF(10, 10));
    undo->click();
    EXPECT_TRUE(h.screen->strokes().isEmpty());
    EXPECT_FALSE(undo->isEnabled());
}

TEST(MediaEditorScreen, DoneWritesOneNewPictureOfTheCanvasAndLeavesTheSourceAlone)
{
    EditorHarness h(EditorTool::draw, QSize(100, 100));
    const QByteArray before = editorTestDigest(h.path);
    const QStringList earlier = editorTestOutputs(QStringLiteral("edited_"));
    // A single tap leaves a round dot in the pen colour.
    const QPointF dot(h.screen->canvas()->width() / 2.0, h.screen->canvas()->height() / 2.0);
    h.screen->setPenColor(MediaEditorScreen::palette()[2]);
    h.screen->canvasPressed(dot);
    h.screen->canvasReleased();
    const QSize canvas = h.screen->canvas()->size();

    QSignalSpy finished(h.screen, &MediaEditorScreen::finished);
    auto* done = h.screen->findChild<QPushButton*>(QStringLiteral("mediaEditorDone"));
    done->click();
    EXPECT_TRUE(h.screen->isSaving());
    h.screen->save();
    ASSERT_TRUE(test::pumpUntil([&] { return finished.size() >= 1; }));
    test::drainEvents();
    ASSERT_EQ(finished.size(), 1);

    const QString path = finished[0][0].toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^edited_\\d+\\.png$")).match(QFileInfo(path).fileName()).hasMatch());
    EXPECT_TRUE(path.startsWith(temporaryFilesFolder()));
    EXPECT_EQ(editorTestOutputs(QStringLiteral("edited_")).size(), earlier.size() + 1);
    EXPECT_EQ(editorTestDigest(h.path), before);

    const QImage written(path);
    ASSERT_EQ(written.size(), canvas * 3);
    // A square picture in a wide canvas: nothing is drawn beside it.
    EXPECT_EQ(written.pixelColor(2, written.height() / 2).alpha(), 0);
    EXPECT_EQ(written.pixelColor(written.width() / 2, 2).alpha(), 255);
    EXPECT_EQ(written.pixelColor(int(dot.x() * 3), int(dot.y() * 3)), MediaEditorScreen::palette()[2]);
}

TEST(ImageCropScreen, SeedsTheFrameAndCropsAtFullResolution)
{
    QTemporaryDir dir;
    test::SnackWindow window(800, 600);
    const QString path = editorTestPicture(dir, QSize(400, 300));
    const QByteArray before = editorTestDigest(path);
    auto* screen = new ImageCropScreen(path, &window.window);
    screen->setGeometry(window.window.rect());
    screen->show();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->hasPicture() && screen->crop(); }));
    test::drainEvents();
    const QRectF image = screen->imageRect();
    const double inset = std::min(image.width(), image.height()) * 0.08;
    const QRectF seeded = image.adjusted(inset, inset, -inset, -inset);
    EXPECT_NEAR(screen->crop()->left(), seeded.left(), 1e-9);
    EXPECT_NEAR(screen->crop()->top(), seeded.top(), 1e-9);
    EXPECT_NEAR(screen->crop()->right(), seeded.right(), 1e-9);
    EXPECT_NEAR(screen->crop()->bottom(), seeded.bottom(), 1e-9);

    // 1:1 on the landscape picture: a centred square as high as the picture.
    screen->setAspect(1.0);
    EXPECT_NEAR(screen->crop()->height(), image.height(), 1e-9);
    EXPECT_NEAR(screen->crop()->width(), image.height(), 1e-9);
    // Pushed against the left edge, it stops there at its size.
    screen->dragBody(QPointF(-5000, 0));
    EXPECT_NEAR(screen->crop()->left(), image.left(), 1e-9);
    EXPECT_NEAR(screen->crop()->width(), image.height(), 1e-9);

    QSignalSpy finished(screen, &ImageCropScreen::finished);
    const QStringList earlier = editorTestOutputs(QStringLiteral("cropped_"));
    screen->save();
    screen->save();
    ASSERT_TRUE(test::pumpUntil([&] { return finished.size() >= 1; }));
    test::drainEvents();
    ASSERT_EQ(finished.size(), 1);
    const QString out = finished[0][0].toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^cropped_\\d+\\.png$")).match(QFileInfo(out).fileName()).hasMatch());
    EXPECT_EQ(editorTestOutputs(QStringLiteral("cropped_")).size(), earlier.size() + 1);
    const QImage cropped(out);
    // The left 300 × 300 pixels: 200 columns red, then blue.
    ASSERT_EQ(cropped.size(), QSize(300, 300));
    EXPECT_EQ(cropped.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(cropped.pixelColor(290, 290), QColor(Qt::blue));
    EXPECT_EQ(editorTestDigest(path), before);
}

TEST(ImageCropScreen, AnUnreadablePictureStaysClosable)
{
    QTemporaryDir dir;
    test::SnackWindow window(800, 600);
    const QString path = dir.filePath(QStringLiteral("broken.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    auto* screen = new ImageCropScreen(path, &window.window);
    screen->setGeometry(window.window.rect());
    screen->show();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->failedToLoad(); }));
    auto* close = screen->findChild<QToolButton*>(QStringLiteral("imageCropClose"));
    auto* done = screen->findChild<QPushButton*>(QStringLiteral("imageCropDone"));
    EXPECT_TRUE(close->isVisibleTo(screen));
    EXPECT_FALSE(done->isVisibleTo(screen));
    QSignalSpy finished(screen, &ImageCropScreen::finished);
    screen->save();
    test::drainEvents();
    EXPECT_TRUE(finished.isEmpty());
    close->click();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toString().isEmpty());
}

} // namespace
} // namespace tolvik
