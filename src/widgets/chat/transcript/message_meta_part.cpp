#include "widgets/chat/transcript/message_meta_part.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvik {
void MessageMetaPart::setItems(QList<MessageMetaItem> items)
{
    _items = std::move(items);
    _paintedAt.reset();
}

bool MessageMetaPart::isEmpty() const
{
    return std::none_of(_items.cbegin(), _items.cend(),
                        [](const MessageMetaItem& i) { return i.kind != MessageMetaItem::gap; });
}

double MessageMetaPart::width() const
{
    double w = 0;
    for (const MessageMetaItem& i : _items)
        w += i.width;
    return w;
}

QStringList MessageMetaPart::texts() const
{
    QStringList out;
    for (const MessageMetaItem& i : _items) {
        if (i.kind == MessageMetaItem::text || i.kind == MessageMetaItem::pill || i.kind == MessageMetaItem::reward)
            out.append(i.label);
    }
    return out;
}

QRectF MessageMetaPart::failedMarkRect() const
{
    double x = 0;
    for (const MessageMetaItem& i : _items) {
        if (i.failed)
            return {x, -1, i.width, kHeight + 2.0};
        x += i.width;
    }
    return {};
}

QSize MessageMetaPart::layout(int)
{
    return size();
}

QSize MessageMetaPart::size() const
{
    return isEmpty() ? QSize() : QSize(int(std::ceil(width())), kHeight);
}

void MessageMetaPart::paint(QPainter& p, QPoint origin) const
{
    _paintedAt = p.transform().map(QPointF(origin));
    const AppTokens& t = currentTokens();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    double x = origin.x();
    for (const MessageMetaItem& item : _items) {
        const QRectF box(x, origin.y(), item.width, kHeight);
        switch (item.kind) {
        case MessageMetaItem::text:
            p.setFont(chatRowFont(12, item.italic));
            p.setPen(item.color);
            drawRowText(_lines.get(), p, box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.label);
            break;
        case MessageMetaItem::mark: {
            const double s = item.glyphSize;
            const QRectF markBox(x + (item.width - s) / 2, box.center().y() - s / 2, s, s);
            if (!_markImages || !_markImages->paint(p, markBox, item.glyph, item.color))
                paintMessageMark(p, markBox, item.glyph, item.color);
            break;
        }
        case MessageMetaItem::pill:
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.color(ColorRole::Surface), 0.4));
            p.drawRoundedRect(box.adjusted(0, 1, 0, -1), 7, 7);
            p.setFont(chatRowFont(10, false));
            p.setPen(item.color);
            drawRowText(_lines.get(), p, box, Qt::AlignCenter, item.label);
            break;
        case MessageMetaItem::reward: {
            // The surface colour under the currency's glyph and the points in its colour.
            p.setPen(Qt::NoPen);
            p.setBrush(t.color(ColorRole::Surface));
            p.drawRoundedRect(box, kHeight / 2.0, kHeight / 2.0);
            paintAppGlyph(p, QRectF(box.left() + 4, box.top(), 12, kHeight), item.icon, 11, item.color);
            p.setFont(chatRowFont(10, false));
            p.setPen(item.color);
            drawRowText(_lines.get(), p, box.adjusted(16, 0, -4, 0), Qt::AlignCenter, item.label);
            break;
        }
        case MessageMetaItem::gap:
            break;
        }
        x += item.width;
    }
    p.restore();
}

ContentPointerResult MessageMetaPart::mouseMove(QPoint local)
{
    if (failedMarkRect().contains(local))
        return {true, Qt::PointingHandCursor};
    return {};
}

ContentPointerResult MessageMetaPart::mouseRelease(QPoint local, Qt::MouseButton button)
{
    if (button == Qt::LeftButton && failedMarkRect().contains(local)) {
        notifyFailedMarkTapped();
        return {true, Qt::PointingHandCursor};
    }
    return {};
}

QString MessageMetaPart::accessibleText() const
{
    return texts().join(QLatin1Char(' '));
}

} // namespace tolvik
