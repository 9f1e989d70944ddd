#include "terminal_emulator/ui/image_painter.h"

#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/image/terminal_image.h"

#include "utils/async/cpu_pool.h"

#include <QBuffer>
#include <QImageReader>
#include <QCoreApplication>
#include <QPainter>

namespace tolvik::term {

TerminalImagePainter::TerminalImagePainter(std::function<void()> repaint, TerminalImageDecoder decoder)
    : _repaint(std::move(repaint))
    , _decoder(std::move(decoder))
{
    if (!_decoder) {
        _decoder = [](const TerminalImage& image, std::function<void(std::optional<QImage>)> done) {
            // The bytes are implicitly shared, so the pool reads its own copy of the record.
            TerminalImage copy = image;
            cpu_pool_detail::startDetached([copy = std::move(copy), done = std::move(done)]() mutable {
                std::optional<QImage> picture = decodeNow(copy);
                // Back on the UI thread through the application, which outlives every painter;
                // the completion itself checks that its painter still lives.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [done = std::move(done), picture = std::move(picture)] { done(picture); },
                    Qt::QueuedConnection);
            });
        };
    }
}

TerminalImagePainter::~TerminalImagePainter()
{
    dispose();
    _alive.invalidate();
}

std::optional<QImage> TerminalImagePainter::decodeNow(const TerminalImage& image)
{
    if (image.width <= 0 || image.height <= 0)
        return std::nullopt;
    if (!image.pixels.isEmpty()) {
        if (image.pixels.size() < qsizetype(image.width) * image.height * 4)
            return std::nullopt;
        const QImage view(reinterpret_cast<const uchar*>(image.pixels.constData()), image.width, image.height,
                          image.width * 4, QImage::Format_RGBA8888);
        return view.copy();
    }
    QByteArray bytes = image.encoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(image.width, image.height));
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

void TerminalImagePainter::paintLine(QPainter& painter, QPointF origin, const BufferLine& line,
                                     const TerminalImages& store, QSizeF cell)
{
    if (!line.hasExtras())
        return;
    const std::vector<int> columns = line.imageTileCells();
    if (columns.empty())
        return;
    forgetDropped(store);
    std::size_t i = 0;
    while (i < columns.size()) {
        const int column = columns[i];
        const std::uint64_t tile = *line.imageTile(column);
        int count = 1;
        while (i + std::size_t(count) < columns.size() && columns[i + std::size_t(count)] == column + count) {
            const std::optional<std::uint64_t> next = line.imageTile(column + count);
            if (!next || *next != tile + std::uint64_t(count))
                break;
            ++count;
        }
        i += std::size_t(count);
        const std::int64_t id = imageTileId(tile);
        const TerminalImage* image = store.find(id);
        if (!image)
            continue;
        auto decoded = _decoded.find(id);
        if (decoded == _decoded.end()) {
            decode(*image, store);
            decoded = _decoded.find(id); // a decoder that finished at once draws in this frame
            if (decoded == _decoded.end())
                continue;
        }
        drawGroup(painter, origin, column, count, tile, *image, decoded->second.picture, cell);
    }
}

void TerminalImagePainter::drawGroup(QPainter& painter, QPointF origin, int column, int count, std::uint64_t tile,
                                     const TerminalImage& image, const QImage& picture, QSizeF cell)
{
    const double cw = image.cellWidth;
    const double ch = image.cellHeight;
    if (cw <= 0 || ch <= 0)
        return;
    const int u = imageTileColumn(tile);
    const int v = imageTileRow(tile);
    const QRectF source(u * cw, v * ch, count * cw, ch);
    const QRectF clipped = source.intersected(QRectF(0, 0, image.width, image.height));
    if (clipped.isEmpty())
        return;
    const QRectF target(origin.x() + column * cell.width() + (clipped.left() - u * cw) * cell.width() / cw,
                        origin.y() + (clipped.top() - v * ch) * cell.height() / ch,
                        clipped.width() * cell.width() / cw, clipped.height() * cell.height() / ch);
    const double sx = double(picture.width()) / image.width;
    const double sy = double(picture.height()) / image.height;
    const QRectF from(clipped.left() * sx, clipped.top() * sy, clipped.width() * sx, clipped.height() * sy);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, picture, from);
    painter.restore();
}

void TerminalImagePainter::decode(const TerminalImage& image, const TerminalImages& store)
{
    const std::int64_t id = image.id;
    const auto failed = _failed.find(id);
    if (failed != _failed.end() && failed->second == &image)
        return;
    if (!_pending.insert(id).second)
        return;
    const AliveGuard alive = _alive.guard();
    const TerminalImage* identity = &image;
    const TerminalImages* storeRef = &store;
    _decoder(image, [this, alive, id, identity, storeRef](std::optional<QImage> picture) {
        if (!alive.isAlive())
            return; // the painter is gone; the picture is released here
        _pending.erase(id);
        if (!picture) {
            _failed[id] = identity;
            return;
        }
        if (_disposed || storeRef != _lastStore || storeRef->find(id) != identity)
            return;
        _decoded[id] = Decoded{identity, std::move(*picture)};
        if (_repaint)
            _repaint();
    });
}

void TerminalImagePainter::forgetDropped(const TerminalImages& store)
{
    if (&store == _lastStore && store.version() == _lastGeneration)
        return;
    _lastStore = &store;
    _lastGeneration = store.version();
    for (auto it = _decoded.begin(); it != _decoded.end();) {
        if (store.find(it->first) != it->second.image)
            it = _decoded.erase(it);
        else
            ++it;
    }
    for (auto it = _failed.begin(); it != _failed.end();) {
        if (store.find(it->first) != it->second)
            it = _failed.erase(it);
        else
            ++it;
    }
}

void TerminalImagePainter::dispose()
{
    _disposed = true;
    _decoded.clear();
}

} // namespace tolvik::term
