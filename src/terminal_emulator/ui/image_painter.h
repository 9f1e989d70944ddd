#pragma once

#include "utils/async/alive_token.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QPainter;

namespace tolvik::term {

class BufferLine;
class TerminalImages;
struct TerminalImage;

// Decodes one picture to its display size and calls done on the UI thread, with nothing when
// the picture cannot be read. The default runs on the CPU pool.
using TerminalImageDecoder = std::function<void(const TerminalImage& image, std::function<void(std::optional<QImage>)> done)>;

// Draws the image tiles of painted lines: each stored picture is decoded once, a row of
// consecutive tiles is one draw, and decoded pictures are dropped as soon as the store drops them.
class TerminalImagePainter
{
public:
    explicit TerminalImagePainter(std::function<void()> repaint, TerminalImageDecoder decoder = {});
    ~TerminalImagePainter();
    TerminalImagePainter(const TerminalImagePainter&) = delete;
    TerminalImagePainter& operator=(const TerminalImagePainter&) = delete;

    void paintLine(QPainter& painter, QPointF origin, const BufferLine& line, const TerminalImages& store, QSizeF cell);
    void dispose();

    std::size_t decodedCount() const { return _decoded.size(); }
    bool isPending(std::int64_t id) const { return _pending.count(id) > 0; }
    bool hasFailed(std::int64_t id) const { return _failed.count(id) > 0; }
    // Decodes the way the default decoder does, on the calling thread.
    static std::optional<QImage> decodeNow(const TerminalImage& image);

private:
    struct Decoded
    {
        const TerminalImage* image = nullptr;
        QImage picture;
    };
    void decode(const TerminalImage& image, const TerminalImages& store);
    void forgetDropped(const TerminalImages& store);
    void drawGroup(QPainter& painter, QPointF origin, int column, int count, std::uint64_t tile,
                   const TerminalImage& image, const QImage& picture, QSizeF cell);

    std::function<void()> _repaint;
    TerminalImageDecoder _decoder;
    std::map<std::int64_t, Decoded> _decoded;
    std::set<std::int64_t> _pending;
    std::map<std::int64_t, const TerminalImage*> _failed;
    const TerminalImages* _lastStore = nullptr;
    std::int64_t _lastGeneration = -1;
    bool _disposed = false;
    AliveToken _alive;
};

} // namespace tolvik::term
