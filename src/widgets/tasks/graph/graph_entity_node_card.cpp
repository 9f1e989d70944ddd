#include "widgets/tasks/graph/graph_entity_node_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/graph/graph_palette.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr double kCardPadX = 12;
constexpr double kCardPadY = 8;
constexpr double kCardGap = 6;
constexpr double kCardRowGap = 4;
constexpr double kCardLabelSize = 10;
constexpr double kCardDotSize = 6;
constexpr double kCardTitleLineHeight = 1.25;
constexpr double kCardDescriptionLineHeight = 1.375;
constexpr char32_t kCardMissionGlyph = 0xE180;  // target
constexpr char32_t kCardCategoryGlyph = 0xE0D6; // folder
constexpr char32_t kCardTaskGlyph = 0xE559;     // square-check
constexpr char32_t kCardDocumentGlyph = 0xE0CC; // file-text

// At most two lines of `width`; the second ends in an ellipsis when the text goes on.
QStringList graphCardLines(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return lines;
    }
    first.setLineWidth(width);
    lines.append(text.mid(first.textStart(), first.textLength()).trimmed());
    QTextLine second = layout.createLine();
    if (second.isValid()) {
        second.setLineWidth(width);
        const QString rest = text.mid(second.textStart());
        lines.append(QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width));
    }
    layout.endLayout();
    return lines;
}

double graphCardTextWidth(const QString& text, const QFont& font)
{
    return text.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text.simplified());
}

double graphCardIconSize(const GraphEntity& entity)
{
    return entity.isMission() || entity.isCategory() ? 14 : 12;
}

} // namespace

GraphEntityNodeCard::GraphEntityNodeCard(const GraphNode& node, bool hovered, bool dark)
    : _node(node), _hovered(hovered), _dark(dark), _status(node.entity.statusText())
{
    const TextStyle caption = AppleTypography::captionStyle();
    _labelFont = caption.toFont();
    _labelFont.setPixelSize(int(kCardLabelSize));
    _labelFont.setWeight(QFont::Medium);
    _labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    _titleFont = caption.toFont();
    _titleSize = caption.size;
    _titleFont.setWeight(QFont::Medium);
    _descriptionFont = caption.toFont();
    _descriptionFont.setPixelSize(int(kCardLabelSize));
    _descriptionFont.setWeight(QFont::Normal);

    const GraphEntity& e = _node.entity;
    const QString description = e.description.value_or(QString());
    double labelRow = graphCardIconSize(e) + kCardGap + graphCardTextWidth(kindLabel(), _labelFont);
    if (!_status.isEmpty())
        labelRow += kCardGap + graphCardTextWidth(_status, _labelFont);
    const double content =
        std::max({labelRow, graphCardTextWidth(e.title, _titleFont), graphCardTextWidth(description, _descriptionFont)});
    const double width = std::clamp(std::ceil(content) + 2 * kCardPadX, minWidth(), maxWidth());
    const double inner = width - 2 * kCardPadX;
    _titleLines = graphCardLines(e.title, _titleFont, inner);
    _descriptionLines = graphCardLines(description, _descriptionFont, inner);

    double height = kCardPadY + std::max(graphCardIconSize(e), QFontMetricsF(_labelFont).height());
    if (!_titleLines.isEmpty())
        height += kCardRowGap + _titleLines.size() * _titleSize * kCardTitleLineHeight;
    if (!_descriptionLines.isEmpty())
        height += kCardRowGap + _descriptionLines.size() * kCardLabelSize * kCardDescriptionLineHeight;
    height += kCardPadY;
    _size = QSizeF(width, std::ceil(height));
}

double GraphEntityNodeCard::minWidth() const
{
    if (_node.entity.isMission())
        return 180;
    return _node.entity.isCategory() ? 160 : 140;
}

double GraphEntityNodeCard::maxWidth() const
{
    return minWidth() + 80;
}

double GraphEntityNodeCard::scale() const
{
    if (!_node.isFocus)
        return 1;
    return _node.entity.isMission() ? 1.15 : 1.1;
}

QRectF GraphEntityNodeCard::paintedRect(const QPointF& centre) const
{
    const QSizeF scaled = _size * scale();
    const double reach = kCardDotSize / 2 * scale() + 1;
    QRectF box(QPointF(centre.x() - scaled.width() / 2, centre.y() - scaled.height() / 2), scaled);
    // The focus shadow spreads its blur around the card.
    const double shadow = _node.isFocus ? 16 : 0;
    return box.adjusted(-reach - shadow, -shadow, reach + shadow, shadow);
}

QString GraphEntityNodeCard::_typeLabel(const GraphEntity& entity)
{
    if (entity.isMission())
        return QStringLiteral("Mission");
    if (entity.isProject())
        return QStringLiteral("Project");
    if (entity.isFeature())
        return QStringLiteral("Feature");
    if (entity.isCategory())
        return QStringLiteral("Category");
    return graphEntityTypeKey(entity.type);
}

char32_t GraphEntityNodeCard::_iconFor(const GraphEntity& entity)
{
    if (entity.isMission())
        return kCardMissionGlyph;
    if (entity.isCategory())
        return kCardCategoryGlyph;
    return entity.type == GraphEntityType::task ? kCardTaskGlyph : kCardDocumentGlyph;
}

QString GraphEntityNodeCard::kindLabel() const
{
    return _typeLabel(_node.entity).toUpper();
}

QColor GraphEntityNodeCard::accent() const
{
    return graphAccentFor(_node.entity);
}

QColor GraphEntityNodeCard::border() const
{
    const GraphEntity& e = _node.entity;
    const QColor yellow = graphMissionAccent();
    const auto ink = [this](double a) { return GraphColors::inkFor(_dark, a); };
    if (e.isMission()) {
        if (_node.isFocus)
            return withAlpha(yellow, 0.5);
        if (_node.isSelected || _hovered)
            return withAlpha(yellow, 0.3);
        return withAlpha(yellow, 0.2);
    }
    if (_node.isFocus)
        return ink(0.3);
    if (_node.isSelected)
        return ink(0.2);
    if (e.isCategory())
        return ink(_hovered ? 0.18 : 0.12);
    return ink(_hovered ? 0.15 : 0.08);
}

QColor GraphEntityNodeCard::fill() const
{
    const GraphEntity& e = _node.entity;
    const QColor yellow = graphMissionAccent();
    const QColor surface = graphSurface(_dark);
    const auto ink = [this](double a) { return GraphColors::inkFor(_dark, a); };
    if (e.isMission()) {
        if (_node.isFocus)
            return withAlpha(yellow, 0.12);
        if (_node.isSelected || _hovered)
            return withAlpha(yellow, 0.08);
        return surface;
    }
    if (_node.isFocus)
        return ink(0.12);
    if (_node.isSelected || _hovered)
        return ink(0.08);
    if (e.isCategory())
        return surface;
    return _dark ? withAlpha(surface, 0.9) : QColor(Qt::white);
}

void GraphEntityNodeCard::paint(QPainter& painter, const QPointF& centre) const
{
    const GraphEntity& e = _node.entity;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(centre);
    painter.scale(scale(), scale());
    const QRectF box(QPointF(-_size.width() / 2, -_size.height() / 2), _size);
    const double radius = AppRadii(currentTokens()).radiusXl();

    if (_node.isFocus) {
        // A soft shadow: widening rings of low alpha stand in for the blur.
        const QColor shadow = e.isMission() ? withAlpha(graphMissionAccent(), 0.1) : GraphColors::inkFor(_dark, 0.05);
        painter.setPen(Qt::NoPen);
        for (int ring = 4; ring >= 1; --ring) {
            QColor step = shadow;
            step.setAlphaF(shadow.alphaF() / 2.5f);
            painter.setBrush(step);
            const double grow = ring * 4;
            painter.drawRoundedRect(box.adjusted(-grow, -grow + 2, grow, grow + 2), radius + grow, radius + grow);
        }
    }
    // Translucent fills sit on the canvas's own colour, never on what is under the card.
    painter.setPen(Qt::NoPen);
    painter.setBrush(graphSurface(_dark));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setBrush(fill());
    painter.setPen(QPen(border(), 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    // Connection dots on both sides.
    painter.setPen(Qt::NoPen);
    painter.setBrush(GraphColors::inkFor(_dark, 0.2));
    for (double x : {box.left(), box.right()})
        painter.drawEllipse(QPointF(x, 0), kCardDotSize / 2, kCardDotSize / 2);

    const QColor tint = accent();
    const double icon = graphCardIconSize(e);
    const QFontMetricsF labelMetrics(_labelFont);
    const double rowHeight = std::max(icon, labelMetrics.height());
    double x = box.left() + kCardPadX;
    double y = box.top() + kCardPadY;
    const double right = box.right() - kCardPadX;
    paintAppGlyph(painter, QRectF(x, y + (rowHeight - icon) / 2, icon, icon), _iconFor(e), icon, tint);
    x += icon + kCardGap;
    painter.setFont(_labelFont);
    const double statusWidth = _status.isEmpty() ? 0 : kCardGap + labelMetrics.horizontalAdvance(_status);
    const QString label =
        labelMetrics.elidedText(kindLabel(), Qt::ElideRight, std::max(0.0, right - x - statusWidth));
    painter.setPen(tint);
    painter.drawText(QRectF(x, y, right - x, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (!_status.isEmpty()) {
        x += labelMetrics.horizontalAdvance(label) + kCardGap;
        painter.setPen(GraphColors::inkFor(_dark, 0.25));
        painter.drawText(QRectF(x, y, std::max(0.0, right - x), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         labelMetrics.elidedText(_status, Qt::ElideRight, std::max(0.0, right - x)));
    }
    y += rowHeight;

    const double inner = right - (box.left() + kCardPadX);
    if (!_titleLines.isEmpty()) {
        y += kCardRowGap;
        painter.setFont(_titleFont);
        painter.setPen(GraphColors::inkFor(_dark, 0.9));
        const double line = _titleSize * kCardTitleLineHeight;
        for (const QString& text : _titleLines) {
            painter.drawText(QRectF(box.left() + kCardPadX, y, inner, line), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += line;
        }
    }
    if (!_descriptionLines.isEmpty()) {
        y += kCardRowGap;
        painter.setFont(_descriptionFont);
        painter.setPen(GraphColors::inkFor(_dark, 0.4));
        const double line = kCardLabelSize * kCardDescriptionLineHeight;
        for (const QString& text : _descriptionLines) {
            painter.drawText(QRectF(box.left() + kCardPadX, y, inner, line), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += line;
        }
    }
    painter.restore();
}

} // namespace tolvik
