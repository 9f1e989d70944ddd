#pragma once

#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/transcript/message_marks.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class RowTextLines;

// One piece of a meta line: a gap, a text, a glyph, the "Queued" pill or a reward chip (an
// icon-font glyph and its text on a pill).
struct MessageMetaItem
{
    enum Kind { gap, text, mark, pill, reward };
    Kind kind = gap;
    double width = 0;
    QString label;
    MessageMark glyph = MessageMark::check;
    QColor color;
    double glyphSize = 12;
    bool italic = false;
    // The failed-send mark: the one mark that is a button.
    bool failed = false;
    // A reward chip's glyph (a code point of the icon font).
    char32_t icon = 0;

    static MessageMetaItem space(double width) { return {gap, width}; }
};

// The marks of a message in one line: time, "• edited", star, "Queued", mail
// direction, spoken mark and the delivery mark. As a content part it is the
// trailing timestamp that text flows after its last line; the row also paints
// it on a line of its own or as a footer.
class MessageMetaPart final : public MessageContentView
{
public:
    static constexpr int kHeight = 16;

    void setItems(QList<MessageMetaItem> items);
    const QList<MessageMetaItem>& items() const { return _items; }
    bool isEmpty() const;
    double width() const;
    // The texts shown, in order.
    QStringList texts() const;
    // The failed mark within the line; empty without one.
    QRectF failedMarkRect() const;
    // Where the line was last painted, in the painted widget's coordinates.
    std::optional<QPointF> paintedAt() const { return _paintedAt; }

    // A tap on the failed mark through the content tells the host (failedMarkTapped).

    // Texts drawn from these shaped lines; none: shaped at each paint.
    void setTextLines(std::shared_ptr<RowTextLines> lines) { _lines = std::move(lines); }
    // Marks copied from these images; none: stroked at each paint.
    void setMarkImages(std::shared_ptr<MessageMarkImages> images) { _markImages = std::move(images); }

    QSize layout(int width) override;
    QSize size() const override;
    void paint(QPainter& painter, QPoint origin) const override;
    ContentPointerResult mouseMove(QPoint local) override;
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override;
    QString accessibleText() const override;

private:
    QList<MessageMetaItem> _items;
    std::shared_ptr<RowTextLines> _lines;
    std::shared_ptr<MessageMarkImages> _markImages;
    mutable std::optional<QPointF> _paintedAt;
};

} // namespace tolvik
