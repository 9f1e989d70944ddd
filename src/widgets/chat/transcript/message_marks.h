#pragma once

#include <QColor>
#include <QRectF>

#include <memory>

class QPainter;

namespace tolvik {

// The small line glyphs of a transcript row, drawn as paths so they need no
// icon font: delivery marks, meta marks, labels and the sheet's actions.
enum class MessageMark {
    clock,
    check,
    doubleCheck,
    alertCircle,
    star,
    microphone,
    mailOutgoing,
    mailIncoming,
    reply,
    replyMirrored,
    lock,
    globe,
    eyeOff,
    retry,
    trash,
    brokenImage,
    link,
};

void paintMessageMark(QPainter& painter, const QRectF& box, MessageMark mark, const QColor& color);

// The same few marks (ticks, stars, clocks) stand on every row of a transcript: each
// look, at each sub-pixel place, is stroked once into an image and copied from then
// on (stroking with antialiasing costs about ten times the copy). Looks beyond the
// capacity start the store afresh.
class MessageMarkImages
{
public:
    static constexpr int kCapacity = 96;

    explicit MessageMarkImages(int capacity = kCapacity);
    ~MessageMarkImages();
    MessageMarkImages(const MessageMarkImages&) = delete;
    MessageMarkImages& operator=(const MessageMarkImages&) = delete;

    // As paintMessageMark; false, having drawn nothing, where a copy would not be exact
    // (rotation, uneven scale, opacity, another composition, a scaled device).
    bool paint(QPainter& painter, const QRectF& box, MessageMark mark, const QColor& color);

    int size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

} // namespace tolvik
