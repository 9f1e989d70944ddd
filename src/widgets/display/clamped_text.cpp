#include "widgets/display/clamped_text.h"

#include "core/theme/theme_controller.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <iterator>

namespace tolvik {

ClampedText::ClampedText(const QString& text, std::function<QFont()> font, std::function<QColor()> color,
                         int maxLines, QWidget* parent)
    : QWidget(parent), _text(text), _font(std::move(font)), _color(std::move(color)), _maxLines(std::max(1, maxLines))
{
    applySizePolicy();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void ClampedText::setMaxLines(int maxLines)
{
    maxLines = std::max(1, maxLines);
    if (maxLines == _maxLines)
        return;
    _maxLines = maxLines;
    applySizePolicy();
    updateGeometry();
    update();
}

void ClampedText::applySizePolicy()
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(_maxLines > 1);
    setSizePolicy(policy);
}

QStringList ClampedText::linesAt(int width) const
{
    if (_text.isEmpty() || width <= 0)
        return {};
    const QFont font = _font ? _font() : this->font();
    for (const LineCache& entry : _cache)
        if (entry.width == width && entry.maxLines == _maxLines && entry.font == font)
            return entry.lines;
    LineCache& slot = _cache[_cacheNext];
    _cacheNext = (_cacheNext + 1) % int(std::size(_cache));
    slot = LineCache{width, _maxLines, font, computeLines(width, font)};
    return slot.lines;
}

QStringList ClampedText::computeLines(int width, const QFont& font) const
{
    // A single line needs no wrapping pass: the text is only cut to the width.
    if (_maxLines == 1)
        return {QFontMetrics(font).elidedText(_text.simplified(), Qt::ElideRight, width)};
    QStringList lines;
    QTextLayout layout(_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == _maxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            const QString rest = _text.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ClampedText::heightForWidth(int width) const
{
    const QFont font = _font ? _font() : this->font();
    const int lines = _maxLines == 1 ? 1 : std::max<int>(1, int(linesAt(width).size()));
    return lines * QFontMetrics(font).lineSpacing();
}

QSize ClampedText::sizeHint() const
{
    const QFont font = _font ? _font() : this->font();
    const QFontMetrics metrics(font);
    if (_advance < 0 || !(_advanceFont == font)) {
        _advanceFont = font;
        _advance = metrics.horizontalAdvance(_text);
    }
    return {std::min(400, _advance + 1), metrics.lineSpacing()};
}

QSize ClampedText::minimumSizeHint() const
{
    const QFont font = _font ? _font() : this->font();
    return {0, QFontMetrics(font).lineSpacing()};
}

void ClampedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont font = _font ? _font() : this->font();
    painter.setFont(font);
    painter.setPen(_color ? _color() : palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font);
    int y = metrics.ascent();
    for (const QString& line : linesAt(width())) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

} // namespace tolvik
