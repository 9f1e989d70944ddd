#include "terminal_emulator/core/image/iterm_image.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvik::term {

namespace {

constexpr int kItermHeaderLimit = 65536;
constexpr int kItermOtherLimit = 10000000;

int itermBase64Value(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return int(c - U'A');
    if (c >= U'a' && c <= U'z')
        return int(c - U'a') + 26;
    if (c >= U'0' && c <= U'9')
        return int(c - U'0') + 52;
    if (c == U'+')
        return 62;
    if (c == U'/')
        return 63;
    return -1;
}

QString itermText(const std::u32string& text, std::size_t from = 0)
{
    if (from >= text.size())
        return {};
    return QString::fromUcs4(text.data() + from, qsizetype(text.size() - from));
}

std::uint32_t itermBigEndian32(const QByteArray& b, int at)
{
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16)
        | (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

int itermBigEndian16(const QByteArray& b, qsizetype at)
{
    return (int(std::uint8_t(b[at])) << 8) | int(std::uint8_t(b[at + 1]));
}

// One axis of the display size: 0 for auto; -1 when the number overflows.
double itermAxis(const QString& spec, double screen, double cell)
{
    if (spec == QLatin1String("auto"))
        return 0;
    QString digits = spec;
    enum { cells, pixels, percent } unit = cells;
    if (digits.endsWith(QLatin1String("px"))) {
        digits.chop(2);
        unit = pixels;
    } else if (digits.endsWith(QLatin1Char('%'))) {
        digits.chop(1);
        unit = percent;
    }
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    if (!ok || n < 0)
        return -1;
    switch (unit) {
    case pixels:
        return double(n);
    case percent:
        return screen * double(n) / 100.0;
    case cells:
        break;
    }
    return double(n) * cell;
}

} // namespace

std::int64_t ItermImageHeader::size() const
{
    auto it = args.find(QStringLiteral("size"));
    if (it == args.end())
        return 0;
    bool ok = false;
    const qint64 n = it->second.toLongLong(&ok);
    return ok ? n : 0;
}

bool ItermImageHeader::isInline() const
{
    auto it = args.find(QStringLiteral("inline"));
    return it != args.end() && it->second == QLatin1String("1");
}

QString ItermImageHeader::width() const
{
    auto it = args.find(QStringLiteral("width"));
    return it == args.end() ? QStringLiteral("auto") : it->second;
}

QString ItermImageHeader::height() const
{
    auto it = args.find(QStringLiteral("height"));
    return it == args.end() ? QStringLiteral("auto") : it->second;
}

bool ItermImageHeader::preserveAspectRatio() const
{
    auto it = args.find(QStringLiteral("preserveAspectRatio"));
    return it == args.end() || it->second != QLatin1String("0");
}

ItermImageReader::ItermImageReader(std::int64_t maxBytes, ImageReceiver onImage, OtherReceiver onOther)
    : _maxBytes(maxBytes)
    , _onImage(std::move(onImage))
    , _onOther(std::move(onOther))
{
}

void ItermImageReader::put(char32_t c)
{
    if (_failed)
        return;
    if (_inData) {
        decode(c);
        return;
    }
    if (std::int64_t(_text.size()) >= (_isFile ? kItermHeaderLimit : kItermOtherLimit)) {
        _failed = true;
        return;
    }
    if (!_isFile && _text.size() < 5) {
        _text.push_back(c);
        _isFile = _text == U"File=";
        return;
    }
    if (_isFile && c == U':') {
        startData();
        return;
    }
    _text.push_back(c);
}

void ItermImageReader::startData()
{
    const QStringList pieces = itermText(_text, 5).split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        _header.args[piece.left(eq)] = piece.mid(eq + 1);
    }
    static const QRegularExpression sizeForm(QStringLiteral("^(auto|\\d+(px|%)?)$"));
    const std::int64_t size = _header.size();
    if (!_header.isInline() || size <= 0 || size > _maxBytes || !sizeForm.match(_header.width()).hasMatch()
        || !sizeForm.match(_header.height()).hasMatch()) {
        _failed = true;
        return;
    }
    _data = QByteArray(qsizetype(size), Qt::Uninitialized);
    _inData = true;
}

bool ItermImageReader::flush(int bytes)
{
    if (_written + bytes > _data.size()) {
        _failed = true;
        return false;
    }
    for (int k = 0; k < bytes; ++k)
        _data[qsizetype(_written + k)] = char((_quad >> (16 - 8 * k)) & 0xff);
    _written += bytes;
    return true;
}

void ItermImageReader::decode(char32_t c)
{
    if (c == U'\n' || c == U'\r' || c == U' ')
        return;
    int value;
    if (c == U'=') {
        ++_padding;
        if (_padding > 2) {
            _failed = true;
            return;
        }
        value = 0;
    } else {
        value = itermBase64Value(c);
        if (value < 0 || _padding > 0) {
            _failed = true;
            return;
        }
    }
    _quad = (_quad << 6) | std::uint32_t(value);
    ++_quadLength;
    if (_quadLength == 4) {
        flush(3 - _padding);
        _quad = 0;
        _quadLength = 0;
    }
}

void ItermImageReader::end(bool complete)
{
    if (_failed || !complete)
        return;
    if (!_isFile) {
        QStringList parts = itermText(_text).split(QLatin1Char(';'));
        if (_onOther)
            _onOther(parts);
        return;
    }
    if (!_inData)
        return;
    if (_quadLength > 0) {
        if (_quadLength == 1 || _padding > 0)
            return;
        _quad <<= 6 * (4 - _quadLength);
        if (!flush(_quadLength - 1))
            return;
    }
    if (_onImage)
        _onImage(_header, _data.left(qsizetype(_written)));
}

std::optional<ImageSize> imageFileMetrics(const QByteArray& b)
{
    if (b.size() < 24)
        return std::nullopt;
    auto u = [&b](qsizetype i) { return int(std::uint8_t(b[i])); };
    if (u(0) == 137 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R')
            return std::nullopt;
        return ImageSize{std::int64_t(itermBigEndian32(b, 16)), std::int64_t(itermBigEndian32(b, 20))};
    }
    if (u(0) == 255 && u(1) == 216 && u(2) == 255) {
        qsizetype p = 4 + itermBigEndian16(b, 4);
        while (p + 1 < b.size()) {
            if (u(p) != 255)
                return ImageSize{0, 0};
            const int code = u(p + 1);
            if (code == 192 || code == 194) {
                if (p + 8 >= b.size())
                    return ImageSize{0, 0};
                return ImageSize{itermBigEndian16(b, p + 7), itermBigEndian16(b, p + 5)};
            }
            if (p + 3 >= b.size())
                return ImageSize{0, 0};
            p += 2 + itermBigEndian16(b, p + 2);
        }
        return ImageSize{0, 0};
    }
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) {
        return ImageSize{u(6) | (u(7) << 8), u(8) | (u(9) << 8)};
    }
    return std::nullopt;
}

ImageSize itermImageSize(const ItermImageHeader& header, std::int64_t imageWidth, std::int64_t imageHeight,
    double cellHeight, double cellWidth, double screenHeight, double screenWidth)
{
    double width = itermAxis(header.width(), screenWidth, cellWidth);
    double height = itermAxis(header.height(), screenHeight, cellHeight);
    if (width < 0 || height < 0 || imageWidth <= 0 || imageHeight <= 0)
        return {};
    const double w0 = double(imageWidth);
    const double h0 = double(imageHeight);
    if (width == 0 && height == 0) {
        const double scale = std::min(screenWidth / w0, (screenHeight - cellHeight) / h0);
        if (scale >= 1) {
            width = w0;
            height = h0;
        } else {
            width = w0 * scale;
            height = h0 * scale;
        }
    } else if (width == 0) {
        width = w0 * height / h0;
    } else if (header.preserveAspectRatio() || height == 0) {
        height = h0 * width / w0;
    }
    constexpr double kLargest = double(std::numeric_limits<std::int32_t>::max());
    if (!(width < kLargest) || !(height < kLargest) || width < 0 || height < 0)
        return {};
    return ImageSize{std::int64_t(std::floor(width)), std::int64_t(std::floor(height))};
}

} // namespace tolvik::term
