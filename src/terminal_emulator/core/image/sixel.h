#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tolvik::term {

// The colour registers shared by a terminal's sixel pictures: 0xAABBGGRR values.
class SixelPalette
{
public:
    static constexpr int kMaxRegisters = 4096;

    SixelPalette() { reset(); }
    void reset();

    std::array<std::uint32_t, kMaxRegisters> registers{};
    int registerCount = 256;

    static std::uint32_t rgba(int r, int g, int b);
    static std::uint32_t fromRgbPercent(std::int64_t r, std::int64_t g, std::int64_t b);
    // DEC HLS: hue 0 is blue, 120 red, 240 green.
    static std::uint32_t fromHls(std::int64_t h, std::int64_t l, std::int64_t s);
};

// Decodes one sixel string body, character by character, into RGBA pixels.
class SixelDecoder
{
public:
    using ImageReceiver = std::function<void(int width, int height, const QByteArray& rgba)>;

    SixelDecoder(SixelPalette& palette, std::int64_t maxPixels, std::int64_t maxBytes, ImageReceiver onImage);

    void put(char32_t c);
    void end(bool complete);

private:
    void finishIntroducer();
    void setRaster(std::int64_t width, std::int64_t height);
    void sixel(int value);
    void grow(std::int64_t width, std::int64_t height);
    void abort();
    void release();

    SixelPalette& _palette;
    std::int64_t _maxPixels;
    std::int64_t _maxBytes;
    ImageReceiver _onImage;
    std::int64_t _byteCount = 0;
    bool _aborted = false;
    std::vector<std::uint32_t> _pixels;
    std::int64_t _bufferWidth = 0;
    std::int64_t _bufferHeight = 0;
    std::int64_t _x = 0;
    std::int64_t _band = 0;
    std::uint32_t _color = 0xffffffffu;
    std::int64_t _usedWidth = 0;
    std::int64_t _usedHeight = 0;
    std::int64_t _rasterWidth = 0;
    std::int64_t _rasterHeight = 0;
    bool _sawSixel = false;
    char32_t _command = 0;
    std::vector<std::int64_t> _params;
    std::int64_t _param = -1;
    std::int64_t _repeat = 1;
};

} // namespace tolvik::term
