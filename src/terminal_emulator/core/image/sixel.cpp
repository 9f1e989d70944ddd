#include "terminal_emulator/core/image/sixel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvik::term {

namespace {

int sixelRound(double v)
{
    return int(std::clamp(std::round(v), 0.0, 255.0)); // std::round rounds halves away from zero
}

double sixelHue(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (6 * t < 1)
        return p + (q - p) * 6 * t;
    if (2 * t < 1)
        return q;
    if (3 * t < 2)
        return p + (q - p) * (4 - 6 * t);
    return p;
}

} // namespace

std::uint32_t SixelPalette::rgba(int r, int g, int b)
{
    return 0xff000000u | (std::uint32_t(b & 0xff) << 16) | (std::uint32_t(g & 0xff) << 8) | std::uint32_t(r & 0xff);
}

std::uint32_t SixelPalette::fromRgbPercent(std::int64_t r, std::int64_t g, std::int64_t b)
{
    auto scale = [](std::int64_t v) { return sixelRound(double(std::clamp<std::int64_t>(v, 0, 100)) * 255.0 / 100.0); };
    return rgba(scale(r), scale(g), scale(b));
}

std::uint32_t SixelPalette::fromHls(std::int64_t h, std::int64_t l, std::int64_t s)
{
    const double L = double(std::clamp<std::int64_t>(l, 0, 100)) / 100.0;
    const double S = double(std::clamp<std::int64_t>(s, 0, 100)) / 100.0;
    if (S == 0) {
        const int grey = sixelRound(L * 255);
        return rgba(grey, grey, grey);
    }
    const double q = L < 0.5 ? L * (1 + S) : L + S - L * S;
    const double p = 2 * L - q;
    const double H = (double(h) + 240) / 360;
    return rgba(sixelRound(sixelHue(p, q, H + 1.0 / 3) * 255), sixelRound(sixelHue(p, q, H) * 255),
        sixelRound(sixelHue(p, q, H - 1.0 / 3) * 255));
}

void SixelPalette::reset()
{
    registers.fill(0);
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                registers[std::size_t(16 + 36 * r + 6 * g + b)] = rgba(kLevels[r], kLevels[g], kLevels[b]);
    for (int n = 0; n < 24; ++n)
        registers[std::size_t(232 + n)] = rgba(8 + 10 * n, 8 + 10 * n, 8 + 10 * n);
    static constexpr int kVt340[16][3] = {{0, 0, 0}, {20, 20, 80}, {80, 13, 13}, {20, 80, 20}, {80, 20, 80},
        {20, 80, 80}, {80, 80, 20}, {53, 53, 53}, {26, 26, 26}, {33, 33, 60}, {60, 26, 26}, {33, 60, 33},
        {60, 33, 60}, {33, 60, 60}, {60, 60, 33}, {80, 80, 80}};
    for (int i = 0; i < 16; ++i)
        registers[std::size_t(i)] = fromRgbPercent(kVt340[i][0], kVt340[i][1], kVt340[i][2]);
    registerCount = 256;
}

SixelDecoder::SixelDecoder(SixelPalette& palette, std::int64_t maxPixels, std::int64_t maxBytes, ImageReceiver onImage)
    : _palette(palette)
    , _maxPixels(maxPixels)
    , _maxBytes(maxBytes)
    , _onImage(std::move(onImage))
{
}

void SixelDecoder::release()
{
    std::vector<std::uint32_t>().swap(_pixels);
    _bufferWidth = 0;
    _bufferHeight = 0;
}

void SixelDecoder::abort()
{
    _aborted = true;
    release();
}

void SixelDecoder::put(char32_t c)
{
    if (_aborted)
        return;
    if (++_byteCount > _maxBytes) {
        abort();
        return;
    }
    if (c >= U'0' && c <= U'9') {
        if (_command != 0)
            _param = std::min<std::int64_t>(std::max<std::int64_t>(_param, 0) * 10 + (c - U'0'), 2147483647);
        return;
    }
    if (c == U';') {
        if (_command != 0) {
            _params.push_back(std::max<std::int64_t>(_param, 0));
            _param = -1;
        }
        return;
    }
    finishIntroducer();
    if (_aborted)
        return;
    switch (c) {
    case U'$':
        _x = 0;
        _repeat = 1;
        return;
    case U'-':
        _x = 0;
        ++_band;
        _repeat = 1;
        return;
    case U'"':
    case U'#':
        _command = c;
        _repeat = 1;
        return;
    case U'!':
        _command = c;
        return;
    default:
        break;
    }
    if (c >= 63 && c <= 126)
        sixel(int(c - 63));
}

void SixelDecoder::finishIntroducer()
{
    if (_command == 0)
        return;
    if (_param != -1 || !_params.empty())
        _params.push_back(std::max<std::int64_t>(_param, 0));
    const std::vector<std::int64_t> p = std::move(_params);
    _params.clear();
    const char32_t command = _command;
    _command = 0;
    _param = -1;
    if (command == U'"') {
        if (!_sawSixel && p.size() >= 4)
            setRaster(p[2], p[3]);
    } else if (command == U'!') {
        _repeat = p.empty() ? 1 : std::max<std::int64_t>(1, p[0]);
    } else if (command == U'#') {
        if (p.empty())
            return;
        const std::size_t reg = std::size_t(p[0] % _palette.registerCount);
        if (p.size() >= 5) {
            if (p[1] == 1)
                _palette.registers[reg] = SixelPalette::fromHls(p[2], p[3], p[4]);
            else if (p[1] == 2)
                _palette.registers[reg] = SixelPalette::fromRgbPercent(p[2], p[3], p[4]);
        }
        _color = _palette.registers[reg];
    }
}

void SixelDecoder::setRaster(std::int64_t width, std::int64_t height)
{
    if (width == 0 || height == 0)
        return;
    if (width * height > _maxPixels) {
        abort();
        return;
    }
    _rasterWidth = width;
    _rasterHeight = height;
    grow(width, height);
}

void SixelDecoder::grow(std::int64_t w, std::int64_t h)
{
    if (_bufferWidth >= w && _bufferHeight >= h)
        return;
    std::int64_t newWidth = std::max(w, _bufferWidth);
    std::int64_t newHeight = std::max(h, _bufferHeight);
    const bool declared = _rasterWidth > 0 && _rasterHeight > 0;
    if (!declared) {
        const std::int64_t dw = w > _bufferWidth ? std::max(w, 2 * _bufferWidth) : _bufferWidth;
        const std::int64_t dh = h > _bufferHeight ? std::max(h, 2 * _bufferHeight) : _bufferHeight;
        if (dw * dh <= _maxPixels) {
            newWidth = dw;
            newHeight = dh;
        }
    }
    std::vector<std::uint32_t> pixels(std::size_t(newWidth * newHeight), 0);
    for (std::int64_t row = 0; row < _bufferHeight; ++row)
        std::memcpy(&pixels[std::size_t(row * newWidth)], &_pixels[std::size_t(row * _bufferWidth)],
            std::size_t(_bufferWidth) * sizeof(std::uint32_t));
    _pixels = std::move(pixels);
    _bufferWidth = newWidth;
    _bufferHeight = newHeight;
}

void SixelDecoder::sixel(int value)
{
    const std::int64_t n = _repeat;
    _repeat = 1;
    _sawSixel = true;
    const std::int64_t top = 6 * _band;
    std::int64_t right = _x + n;
    std::int64_t rowsEnd = top + 6;
    const bool declared = _rasterWidth > 0 && _rasterHeight > 0;
    if (declared) {
        right = std::min(right, _rasterWidth);
        rowsEnd = std::min(top + 6, _rasterHeight);
    } else if (value != 0) {
        if (std::max(right, _usedWidth) * std::max(top + 6, _usedHeight) > _maxPixels) {
            abort();
            return;
        }
        grow(right, top + 6);
    }
    if (value != 0 && _x < right) {
        for (int bit = 0; bit < 6; ++bit) {
            if (!(value & (1 << bit)))
                continue;
            const std::int64_t row = top + bit;
            if (row >= rowsEnd)
                continue;
            if (row >= _bufferHeight)
                break;
            const std::int64_t stop = std::min(right, _bufferWidth);
            std::uint32_t* line = &_pixels[std::size_t(row * _bufferWidth)];
            std::fill(line + _x, line + std::max(_x, stop), _color);
            if (!declared)
                _usedHeight = std::max(_usedHeight, row + 1);
        }
    }
    _x += n;
    if (!declared)
        _usedWidth = std::max(_usedWidth, _x);
}

void SixelDecoder::end(bool complete)
{
    finishIntroducer();
    if (_aborted || !complete) {
        release();
        return;
    }
    const bool declared = _rasterWidth > 0 && _rasterHeight > 0;
    const std::int64_t width = declared ? _rasterWidth : _usedWidth;
    const std::int64_t height = declared ? _rasterHeight : _usedHeight;
    if (width == 0 || height == 0 || width * height > _maxPixels) {
        release();
        return;
    }
    QByteArray out(qsizetype(width * height * 4), '\0');
    const std::int64_t copyWidth = std::min(width, _bufferWidth);
    const std::int64_t copyRows = std::min(height, _bufferHeight);
    for (std::int64_t row = 0; row < copyRows; ++row)
        std::memcpy(out.data() + row * width * 4, &_pixels[std::size_t(row * _bufferWidth)],
            std::size_t(copyWidth) * 4);
    release();
    if (_onImage)
        _onImage(int(width), int(height), out);
}

} // namespace tolvik::term
