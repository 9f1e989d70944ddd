#pragma once

#include <QColor>
#include <QRectF>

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

} // namespace tolvik
