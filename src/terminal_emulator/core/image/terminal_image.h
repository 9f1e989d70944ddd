#pragma once

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

namespace tolvik::term {

// The four limits that switch inline images on and bound them.
struct TerminalImageLimits
{
    std::int64_t maxImagePixels = 4194304; // one picture, and the sixel geometry reply
    std::int64_t maxTotalBytes = 32000000; // all kept images, at 4 bytes a pixel
    std::int64_t maxSixelBytes = 25000000; // characters of one sixel string
    std::int64_t maxItermBytes = 20000000; // declared size of one OSC 1337 file
};

// One inline image, shown at width x height logical pixels.
struct TerminalImage
{
    std::int64_t id = 0;
    int width = 0;
    int height = 0;
    double cellWidth = 0;
    double cellHeight = 0;
    bool alternate = false;
    QByteArray pixels;  // RGBA rows, for sixel pictures
    QByteArray encoded; // the file, for OSC 1337 images

    // Cells covered; a tile names at most 65,535 rows and columns.
    int columns() const { return cellsFor(width, cellWidth); }
    int rows() const { return cellsFor(height, cellHeight); }

private:
    static int cellsFor(int pixels, double cell)
    {
        const double n = std::ceil(double(pixels) / cell);
        return n < 65535.0 ? int(n) : 65535;
    }
};

// The tile value a cell holds to show one cell-sized piece of an image.
inline std::uint64_t imageTile(std::int64_t id, int row, int column)
{
    return (std::uint64_t(id) << 32) | (std::uint64_t(row & 0xffff) << 16) | std::uint64_t(column & 0xffff);
}
inline std::int64_t imageTileId(std::uint64_t tile) { return std::int64_t(tile >> 32); }
inline int imageTileRow(std::uint64_t tile) { return int((tile >> 16) & 0xffff); }
inline int imageTileColumn(std::uint64_t tile) { return int(tile & 0xffff); }

// The images of one terminal, oldest first, kept within a pixel budget.
class TerminalImages
{
public:
    explicit TerminalImages(std::int64_t budgetPixels) : _budget(budgetPixels) { }

    struct NewImage
    {
        int width = 0;
        int height = 0;
        double cellWidth = 0;
        double cellHeight = 0;
        bool alternate = false;
        QByteArray pixels;
        QByteArray encoded;
    };
    // Evicts the oldest images while the new one would exceed the budget, then stores it.
    const TerminalImage& add(NewImage image);
    const TerminalImage* find(std::int64_t id) const;
    int length() const { return int(_byId.size()); }
    void removeAlternate();

    std::int64_t budget() const { return _budget; }
    std::int64_t totalPixels() const { return _totalPixels; }
    // Raised by every addition and removal.
    std::int64_t version() const { return _version; }

private:
    void remove(std::map<std::int64_t, std::shared_ptr<TerminalImage>>::iterator it);

    std::int64_t _budget;
    std::map<std::int64_t, std::shared_ptr<TerminalImage>> _byId; // ids rise, so oldest first
    std::int64_t _nextId = 1;
    std::int64_t _totalPixels = 0;
    std::int64_t _version = 0;
};

} // namespace tolvik::term
