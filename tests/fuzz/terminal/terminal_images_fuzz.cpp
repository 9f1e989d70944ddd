// Sixel bodies and OSC 1337 strings: pictures stay within their limits and their byte counts,
// file readers never hand out more than the declared size, and measuring never reads past a file.
#include "support/fuzz_support.h"

#include "terminal_emulator/core/image/iterm_image.h"
#include "terminal_emulator/core/image/sixel.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    const QList<uint> points = text.toUcs4();
    constexpr std::int64_t kPixels = 65536;

    tolvik::term::SixelPalette palette;
    tolvik::term::SixelDecoder decoder(palette, kPixels, 1 << 20, [&text](int w, int h, const QByteArray& rgba) {
        if (w <= 0 || h <= 0 || std::int64_t(w) * h > kPixels)
            tolvik::fuzz::fail("a sixel picture stays within the pixel limit", text);
        if (rgba.size() != qsizetype(w) * h * 4)
            tolvik::fuzz::fail("a sixel picture has four bytes a pixel", text);
    });
    for (uint c : points)
        decoder.put(char32_t(c));
    decoder.end(true);
    if (palette.registerCount < 1 || palette.registerCount > tolvik::term::SixelPalette::kMaxRegisters)
        tolvik::fuzz::fail("the register count stays in range", text);

    tolvik::term::ItermImageReader reader(
        1 << 16,
        [&text](const tolvik::term::ItermImageHeader& header, const QByteArray& bytes) {
            if (bytes.size() > header.size() || header.size() > (1 << 16))
                tolvik::fuzz::fail("a file is never longer than its declared size", text);
            (void)tolvik::term::imageFileMetrics(bytes);
            const tolvik::term::ImageSize shown = tolvik::term::itermImageSize(header, 640, 480, 14, 7, 336, 560);
            if (shown.width < 0 || shown.height < 0)
                tolvik::fuzz::fail("a display size is never negative", text);
        },
        [](const QStringList&) { });
    for (uint c : points)
        reader.put(char32_t(c));
    reader.end(true);
    (void)tolvik::term::imageFileMetrics(tolvik::fuzz::bytes(data, size));
    return 0;
}
