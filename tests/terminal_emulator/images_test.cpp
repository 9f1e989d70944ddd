#include "terminal_test_support.h"

#include "terminal_emulator/core/image/iterm_image.h"
#include "terminal_emulator/core/image/sixel.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace tolvik::term::test {
namespace {

struct Picture
{
    int width = 0;
    int height = 0;
    QByteArray rgba;
    int calls = 0;
};

Picture decodeSixel(const QString& body, SixelPalette* shared = nullptr, bool complete = true)
{
    SixelPalette own;
    SixelPalette& palette = shared ? *shared : own;
    Picture picture;
    SixelDecoder decoder(palette, 4194304, 25000000, [&picture](int w, int h, const QByteArray& rgba) {
        picture.width = w;
        picture.height = h;
        picture.rgba = rgba;
        ++picture.calls;
    });
    for (char32_t c : body.toUcs4())
        decoder.put(c);
    decoder.end(complete);
    return picture;
}

QByteArray pixelAt(const Picture& p, int x, int y)
{
    return p.rgba.mid((qsizetype(y) * p.width + x) * 4, 4);
}

const QByteArray kRed("\xff\x00\x00\xff", 4);
const QByteArray kClear(4, '\0');

TEST(TerminalSixel, PaintsColumnsInTheCurrentColour)
{
    const Picture red = decodeSixel(QStringLiteral("#0;2;100;0;0~"));
    ASSERT_EQ(red.calls, 1);
    EXPECT_EQ(red.width, 1);
    EXPECT_EQ(red.height, 6);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(pixelAt(red, 0, y), kRed) << y;

    EXPECT_EQ(decodeSixel(QStringLiteral("!5~")).width, 5);
    EXPECT_EQ(decodeSixel(QStringLiteral("!0~")).width, 1);
    EXPECT_EQ(decodeSixel(QStringLiteral("!~")).width, 1);
    EXPECT_EQ(decodeSixel(QStringLiteral("???")).calls, 0);
    EXPECT_EQ(decodeSixel(QStringLiteral("#0;2;100;0;0~"), nullptr, false).calls, 0); // cancelled
    EXPECT_EQ(decodeSixel(QStringLiteral("~-~")).height, 12);
}

TEST(TerminalSixel, RasterSizeClipsAndIsFixedByTheFirstSixel)
{
    const Picture p = decodeSixel(QStringLiteral("#0;2;100;0;0\"1;1;10;10~\"1;1;20;20"));
    ASSERT_EQ(p.calls, 1);
    EXPECT_EQ(p.width, 10);
    EXPECT_EQ(p.height, 10);
    EXPECT_EQ(pixelAt(p, 0, 5), kRed);
    EXPECT_EQ(pixelAt(p, 0, 6), kClear);
    EXPECT_EQ(pixelAt(p, 1, 0), kClear);

    const Picture clipped = decodeSixel(QStringLiteral("\"1;1;2;3!5~"));
    EXPECT_EQ(clipped.width, 2);
    EXPECT_EQ(clipped.height, 3);
    EXPECT_EQ(decodeSixel(QStringLiteral("\"1;1;3000;3000~")).calls, 0);
}

TEST(TerminalSixel, GrowingWithoutARasterStopsAtThePixelLimit)
{
    QString body = QStringLiteral("!2048~");
    for (int band = 0; band < 340; ++band)
        body += QStringLiteral("-");
    const Picture fits = decodeSixel(body + QStringLiteral("~"));
    ASSERT_EQ(fits.calls, 1);
    EXPECT_EQ(fits.width, 2048);
    EXPECT_EQ(fits.height, 2046);
    EXPECT_EQ(decodeSixel(body + QStringLiteral("-~")).calls, 0);
}

TEST(TerminalSixel, RegistersAndColourModels)
{
    SixelPalette palette;
    decodeSixel(QStringLiteral("#300;2;0;0;0"), &palette);
    EXPECT_EQ(palette.registers[44], SixelPalette::rgba(0, 0, 0));
    const std::uint32_t five = palette.registers[5];
    const Picture selected = decodeSixel(QStringLiteral("#5~"), &palette);
    EXPECT_EQ(palette.registers[5], five);
    EXPECT_EQ(pixelAt(selected, 0, 0), QByteArray(reinterpret_cast<const char*>(&five), 4));

    decodeSixel(QStringLiteral("#1;2;0;100;0"), &palette);
    const Picture kept = decodeSixel(QStringLiteral("#1~"), &palette); // defined by the earlier picture
    EXPECT_EQ(pixelAt(kept, 0, 0), QByteArray("\x00\xff\x00\xff", 4));

    EXPECT_EQ(SixelPalette::fromHls(0, 50, 100), SixelPalette::rgba(0, 0, 255));
    EXPECT_EQ(SixelPalette::fromHls(120, 50, 100), SixelPalette::rgba(255, 0, 0));
    EXPECT_EQ(SixelPalette::fromHls(240, 50, 100), SixelPalette::rgba(0, 255, 0));
    EXPECT_EQ(SixelPalette::fromHls(0, 50, 0), SixelPalette::rgba(128, 128, 128));
    EXPECT_EQ(palette.registers[16 + 36 * 5], SixelPalette::rgba(255, 0, 0));
    EXPECT_EQ(palette.registers[255], SixelPalette::rgba(238, 238, 238));
}

QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray b("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
    for (quint32 v : {width, height}) {
        b.append(char(v >> 24));
        b.append(char(v >> 16));
        b.append(char(v >> 8));
        b.append(char(v));
    }
    b.append(QByteArray(8, '\0'));
    return b;
}

QString itermFile(const QByteArray& file, const QString& args, qsizetype declared = -1)
{
    return esc("]1337;File=inline=1;size=") + QString::number(declared < 0 ? file.size() : declared) + args
        + QStringLiteral(":") + QString::fromLatin1(file.toBase64()) + QStringLiteral("\a");
}

TEST(TerminalItermImages, DisplaySizeFollowsTheArguments)
{
    struct Case
    {
        const char* width;
        const char* height;
        const char* aspect;
        std::int64_t w0, h0;
        std::int64_t w, h;
    };
    // Screen 800 x 480 pixels, cells 8 x 16.
    const Case cases[] = {
        {"50%", nullptr, nullptr, 400, 200, 400, 200},
        {"10", nullptr, nullptr, 400, 200, 80, 40},
        {"0", nullptr, nullptr, 100, 100, 100, 100},
        {"0px", nullptr, nullptr, 4000, 1000, 800, 200},
        {nullptr, nullptr, nullptr, 4000, 1000, 800, 200},
        {"100px", "50px", "0", 400, 200, 100, 50},
        {"100px", "50px", nullptr, 400, 300, 100, 75},
        {nullptr, "2", nullptr, 400, 200, 64, 32},
        {"99999999999999999999999", nullptr, nullptr, 10, 10, 0, 0},
    };
    for (const Case& c : cases) {
        ItermImageHeader header;
        if (c.width)
            header.args[QStringLiteral("width")] = QString::fromLatin1(c.width);
        if (c.height)
            header.args[QStringLiteral("height")] = QString::fromLatin1(c.height);
        if (c.aspect)
            header.args[QStringLiteral("preserveAspectRatio")] = QString::fromLatin1(c.aspect);
        const ImageSize size = itermImageSize(header, c.w0, c.h0, 16, 8, 480, 800);
        EXPECT_EQ(size.width, c.w) << (c.width ? c.width : "auto");
        EXPECT_EQ(size.height, c.h) << (c.width ? c.width : "auto");
    }
}

TEST(TerminalItermImages, FilesAreMeasuredByTheirHeaders)
{
    EXPECT_EQ(imageFileMetrics(pngHeader(400, 200))->width, 400);
    QByteArray gif("GIF89a\x20\x01\x10\x00", 10);
    gif.append(QByteArray(20, '\0'));
    EXPECT_EQ(imageFileMetrics(gif)->width, 288);
    EXPECT_EQ(imageFileMetrics(gif)->height, 16);
    QByteArray jpeg("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x11\x08\x00\x30\x00\x40", 17);
    jpeg.append(QByteArray(10, '\0'));
    EXPECT_EQ(imageFileMetrics(jpeg)->width, 64);
    EXPECT_EQ(imageFileMetrics(jpeg)->height, 48);
    EXPECT_FALSE(imageFileMetrics(QByteArray(30, 'x')).has_value());
    EXPECT_FALSE(imageFileMetrics(QByteArray("\x89PNG", 4)).has_value());
}

TEST(TerminalItermImages, ReaderDecodesAsItArrivesAndDropsBadFiles)
{
    struct Case
    {
        const char* name;
        QString payload; // after "1337;"
        bool image;
        qsizetype bytes;
    };
    const QByteArray file("0123456789");
    const QString b64 = QString::fromLatin1(file.toBase64());
    const QString broken = b64.left(4) + QStringLiteral("\n") + b64.mid(4);
    const std::vector<Case> cases = {
        {"plain", QStringLiteral("File=inline=1;size=10:") + b64, true, 10},
        {"line breaks", QStringLiteral("File=inline=1;size=10:") + broken, true, 10},
        {"no padding", QStringLiteral("File=inline=1;size=10:") + b64.chopped(2), true, 10},
        {"shorter", QStringLiteral("File=inline=1;size=20:") + b64, true, 10},
        {"longer", QStringLiteral("File=inline=1;size=8:") + b64, false, 0},
        {"tab", QStringLiteral("File=inline=1;size=10:") + b64.left(4) + QStringLiteral("\t") + b64.mid(4), false, 0},
        {"not inline", QStringLiteral("File=size=10:") + b64, false, 0},
        {"bad width", QStringLiteral("File=inline=1;size=10;width=3em:") + b64, false, 0},
        {"no size", QStringLiteral("File=inline=1:") + b64, false, 0},
        {"too big", QStringLiteral("File=inline=1;size=20000001:") + b64, false, 0},
        {"data after pad", QStringLiteral("File=inline=1;size=10:") + b64 + QStringLiteral("QQ"), false, 0},
    };
    for (const Case& c : cases) {
        int images = 0;
        qsizetype size = -1;
        ItermImageReader reader(
            20000000,
            [&](const ItermImageHeader&, const QByteArray& bytes) {
                ++images;
                size = bytes.size();
                if (bytes.size() == 10)
                    EXPECT_EQ(bytes, file) << c.name;
            },
            [](const QStringList&) { ADD_FAILURE() << "not a file"; });
        for (char32_t ch : c.payload.toUcs4())
            reader.put(ch);
        reader.end(true);
        EXPECT_EQ(images, c.image ? 1 : 0) << c.name;
        if (c.image)
            EXPECT_EQ(size, c.bytes) << c.name;
    }
}

TEST(TerminalItermImages, TheTerminalStoresAndPlacesImages)
{
    TerminalRig rig(true);
    rig.t().setCellPixelSize(8, 16);
    rig.t().resize(100, 30); // 800 x 480 pixels
    rig.write(itermFile(pngHeader(400, 200), QStringLiteral(";width=50%")));
    ASSERT_EQ(rig.t().images().length(), 1);
    const TerminalImage* image = rig.t().images().find(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 400);
    EXPECT_EQ(image->height, 200);
    EXPECT_FALSE(image->encoded.isEmpty());
    // 50 columns by 13 rows of tiles from the cursor; the cursor ends on the last row.
    EXPECT_EQ(rig.row(0).imageTile(0), imageTile(1, 0, 0));
    EXPECT_EQ(rig.row(12).imageTile(49), imageTile(1, 12, 49));
    EXPECT_FALSE(rig.row(0).imageTile(50).has_value());
    EXPECT_EQ(rig.cursorY(), 12);

    rig.write(itermFile(pngHeader(2048, 2048), QString())); // 4,194,304 pixels is not below the cap
    EXPECT_EQ(rig.t().images().length(), 1);
    rig.write(itermFile(pngHeader(10, 10), QString(), 1000)); // a file shorter than its size is accepted
    EXPECT_EQ(rig.t().images().length(), 2);
    rig.write(esc("]1337;SetMark\a"));
    ASSERT_EQ(rig.oscs.size(), 1u);
    EXPECT_EQ(rig.oscs[0].first, QStringLiteral("1337"));
    EXPECT_EQ(rig.oscs[0].second, QStringList{QStringLiteral("SetMark")});

    TerminalRig plain(false);
    plain.write(itermFile(pngHeader(400, 200), QString()));
    EXPECT_EQ(plain.t().images().length(), 0);
    ASSERT_EQ(plain.oscs.size(), 1u); // without images it is an ordinary private OSC
}

TEST(TerminalItermImages, DeclaredSizeBoundsTheData)
{
    TerminalRig rig(true);
    QByteArray file = pngHeader(10, 10);
    file.append(QByteArray(1200 - file.size(), '\0'));
    rig.write(itermFile(file, QString(), 1000));
    EXPECT_EQ(rig.t().images().length(), 0);
    rig.write(itermFile(file.left(800), QString(), 1000));
    ASSERT_EQ(rig.t().images().length(), 1);
    EXPECT_EQ(rig.t().images().find(1)->encoded.size(), 800);
}

TEST(TerminalImagesStore, EvictsOldestFirstWithinTheBudget)
{
    TerminalImages store(32000000 / 4);
    auto add = [&store](int w, int h, bool alternate = false) {
        TerminalImages::NewImage image;
        image.width = w;
        image.height = h;
        image.cellWidth = 7;
        image.cellHeight = 14;
        image.alternate = alternate;
        return store.add(std::move(image)).id;
    };
    add(2500, 1000);
    add(2500, 1000);
    add(2500, 1000);
    const std::int64_t before = store.version();
    add(3000, 1000);
    EXPECT_EQ(store.length(), 3);
    EXPECT_EQ(store.find(1), nullptr);
    EXPECT_NE(store.find(2), nullptr);
    EXPECT_EQ(store.totalPixels(), 8000000);
    EXPECT_EQ(store.version(), before + 2);

    TerminalImages screens(1000);
    auto put = [&screens](bool alternate) {
        TerminalImages::NewImage image;
        image.width = 10;
        image.height = 10;
        image.cellWidth = 7;
        image.cellHeight = 14;
        image.alternate = alternate;
        screens.add(std::move(image));
    };
    put(false);
    put(true);
    put(false);
    put(true);
    screens.removeAlternate();
    EXPECT_EQ(screens.length(), 2);
    EXPECT_EQ(screens.totalPixels(), 200);
    EXPECT_NE(screens.find(3), nullptr);
}

TEST(TerminalImagesStore, SixelsArePlacedAndAlternateOnesLeaveWithTheirScreen)
{
    TerminalRig rig(true);
    const QString sixel = esc("Pq#0;2;100;0;0\"1;1;2048;2048~") + esc("\\");
    rig.write(sixel);
    ASSERT_EQ(rig.t().images().length(), 1); // the same size as a file is dropped, as a sixel it shows
    const TerminalImage& image = *rig.t().images().find(1);
    EXPECT_EQ(image.width, 2048);
    EXPECT_EQ(image.columns(), 293);
    EXPECT_EQ(rig.row(23).imageTile(79), imageTile(1, 146, 79)); // it scrolled; columns are cut to the screen

    TerminalRig top(true);
    top.write(esc("[5;5H") + esc("[?80h") + esc("Pq~~-~") + esc("\\"));
    EXPECT_EQ(top.row(0).imageTile(0), imageTile(1, 0, 0));
    EXPECT_EQ(top.cursorX(), 4); // the cursor stays
    EXPECT_EQ(top.cursorY(), 4);
    EXPECT_EQ(top.buffer().scrollBack(), 0);

    rig.write(esc("[?1049h") + esc("Pq~") + esc("\\"));
    EXPECT_EQ(rig.t().images().length(), 2);
    rig.write(esc("[?1049l"));
    EXPECT_EQ(rig.t().images().length(), 1);
    EXPECT_NE(rig.t().images().find(1), nullptr);
}

} // namespace
} // namespace tolvik::term::test
