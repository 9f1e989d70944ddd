#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace tolvik::term {

// The arguments of an OSC 1337 File= string.
struct ItermImageHeader
{
    std::map<QString, QString> args;

    std::int64_t size() const;
    bool isInline() const;
    QString width() const;
    QString height() const;
    bool preserveAspectRatio() const;
};

// Reads one OSC 1337 string after its "1337;": a File= image is decoded from base64 as it
// arrives into a buffer of its declared size; any other string goes to onOther in parts.
class ItermImageReader
{
public:
    using ImageReceiver = std::function<void(const ItermImageHeader&, const QByteArray&)>;
    using OtherReceiver = std::function<void(const QStringList&)>;

    ItermImageReader(std::int64_t maxBytes, ImageReceiver onImage, OtherReceiver onOther);

    void put(char32_t c);
    void end(bool complete);

private:
    void startData();
    void decode(char32_t c);
    bool flush(int bytes);

    std::int64_t _maxBytes;
    ImageReceiver _onImage;
    OtherReceiver _onOther;
    std::u32string _text;
    bool _inData = false;
    bool _isFile = false;
    bool _failed = false;
    ItermImageHeader _header;
    QByteArray _data;
    std::int64_t _written = 0;
    std::uint32_t _quad = 0;
    int _quadLength = 0;
    int _padding = 0;
};

struct ImageSize
{
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The natural size of a PNG, JPEG (SOF0, SOF2) or GIF file; none for anything else.
std::optional<ImageSize> imageFileMetrics(const QByteArray& bytes);

// The display size of a file image from its header and the cell and screen sizes in pixels.
// A size that cannot be represented gives 0 x 0 (the caller drops the image).
ImageSize itermImageSize(const ItermImageHeader& header, std::int64_t imageWidth, std::int64_t imageHeight,
    double cellHeight, double cellWidth, double screenHeight, double screenWidth);

} // namespace tolvik::term
