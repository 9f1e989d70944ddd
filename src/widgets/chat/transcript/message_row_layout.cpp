#include "widgets/chat/transcript/message_row_layout.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/message_marks.h"
#include "widgets/panels/adaptive_layout.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

double MessageRowLayout::bodyWidthAt(double width) const
{
    const double columns = kAvatarColumn + (selectionColumn ? kSelectionColumn : 0);
    return std::max(0.0, width - 2 * spacing.gutter - columns - 2 * padding);
}

MessageRowLayout::Frame MessageRowLayout::frameAt(double width, double bodyHeight) const
{
    Frame f;
    f.margins = rowMarginOf(spacing, noticeAbove, tightContinuation, startsGroup, isSelected);
    const double inner = bodyHeight + 2 * padding;
    f.height = f.margins.top + inner + f.margins.bottom;
    double x = spacing.gutter;
    const double top = f.margins.top;
    f.decoration = QRectF(x, top, std::max(0.0, width - 2 * spacing.gutter), inner);
    x += padding;
    if (selectionColumn) {
        f.selection = QRectF(x, top + padding, kSelectionColumn, bodyHeight);
        x += kSelectionColumn;
    }
    f.avatar = QRectF(x, top + padding, kAvatarColumn, bodyHeight);
    x += kAvatarColumn;
    f.body = QRectF(x, top + padding, bodyWidthAt(width), bodyHeight);
    f.hover = QRectF(0, top, width, inner);
    return f;
}

void MessageRowLayout::paintHover(QPainter& painter, const Frame& frame, const QColor& color)
{
    painter.fillRect(frame.hover, color);
}

void MessageRowLayout::paintDecoration(QPainter& painter, const Frame& frame, const QColor& fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame.decoration, 8, 8);
    painter.restore();
}

void MessageRowLayout::paintSelectionBox(QPainter& painter, const Frame& frame, bool checked, const QColor& primary,
                                         const QColor& border)
{
    if (frame.selection.isEmpty())
        return;
    const QRectF box(frame.selection.left(), frame.selection.top(), 22, 22);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(checked ? primary : withOpacity(border, 0.5), 2));
    painter.setBrush(checked ? primary : QColor(Qt::transparent));
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
    if (checked)
        paintMessageMark(painter, box.adjusted(3, 3, -3, -3), MessageMark::check, AppleColors::onAccent(primary));
    painter.restore();
}

QFont chatRowFont(double pixelSize, bool italic)
{
    QFont font = AppleTypography::role(AppleTypography::regular(), int(pixelSize)).toFont();
    font.setItalic(italic);
    return font;
}

double chatTextAdvance(const QFont& font, const QString& text)
{
    // GUI thread only; bounded, as message texts can be anything.
    static QHash<QFont, QHash<QString, double>> advances;
    if (advances.size() > 64)
        advances.clear();
    QHash<QString, double>& byText = advances[font];
    if (const auto it = byText.constFind(text); it != byText.cend())
        return *it;
    if (byText.size() >= 4096)
        byText.clear();
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    byText.insert(text, advance);
    return advance;
}

double chatTextInkWidth(const QFont& font, const QString& text)
{
    // An italic (often a slanted upright face) paints its last letter past the
    // advance; metrics only give a loose box, so the ink is painted once and
    // measured. GUI thread only; a few short labels.
    static QHash<QFont, QHash<QString, double>> widths;
    if (widths.size() > 64)
        widths.clear();
    QHash<QString, double>& byText = widths[font];
    if (const auto it = byText.constFind(text); it != byText.cend())
        return *it;
    if (byText.size() >= 256)
        byText.clear();
    const QFontMetricsF metrics(font);
    const double advance = metrics.horizontalAdvance(text);
    const QRectF loose = metrics.boundingRect(text);
    const int margin = int(std::ceil(metrics.height()));
    const int origin = margin;
    QImage ink(int(std::ceil(std::max(advance, loose.right()))) + 2 * margin, int(std::ceil(metrics.height())) + 2 * margin,
               QImage::Format_ARGB32_Premultiplied);
    ink.fill(Qt::transparent);
    {
        QPainter p(&ink);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(origin, margin + metrics.ascent()), text);
    }
    int right = -1;
    for (int x = ink.width() - 1; x >= 0 && right < 0; --x)
        for (int y = 0; y < ink.height(); ++y)
            if (qAlpha(ink.pixel(x, y)) > 0) {
                right = x;
                break;
            }
    const double width = std::max(advance, double(right + 1 - origin));
    byText.insert(text, width);
    return width;
}

QColor chatReceivedBubbleFill(Brightness brightness)
{
    const QColor ink = AppleColors::getInk(InkStep::ink12, brightness);
    const QColor base = AppleColors::getSurfaceDetail(brightness);
    return AppTokens::compositeOver(base, ink, ink.alphaF());
}

double chatColumnWidth(const QWidget* widget)
{
    return viewportWidth(widget);
}

ChatCanvas::ChatCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat_canvas"));
}

QColor chatCanvasColor()
{
    return AppleColors::getSurfaceDetail(currentTokens().brightness);
}

void ChatCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), chatCanvasColor());
}

ChatPaneHost::ChatPaneHost(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat_pane_host"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

bool ChatPaneHost::encloses(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (dynamic_cast<const ChatPaneHost*>(at))
            return true;
    }
    return false;
}

} // namespace tolvik
