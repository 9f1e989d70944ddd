#include "widgets/display/shaped_line_label.h"

#include "widgets/display/row_text_lines.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace tolvik {
namespace {

// Small: a label shows one text at a time, and a surface's few labels share theirs.
constexpr int kOwnLines = 4;

bool shapedLineCharsFit(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Breaks, tabs, the length separator and the mnemonic sign QLabel treats specially.
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == 0x2028 || u == 0x2029 || u == u'&')
            return false;
    }
    return true;
}

} // namespace

ShapedLineLabel::ShapedLineLabel(std::shared_ptr<RowTextLines> lines, QWidget* parent)
    : QLabel(parent), _lines(lines ? std::move(lines) : std::make_shared<RowTextLines>(kOwnLines))
{
    setTextFormat(Qt::PlainText);
}

ShapedLineLabel::~ShapedLineLabel() = default;

bool ShapedLineLabel::isOneLine() const
{
    return textFormat() == Qt::PlainText && !wordWrap() && alignment() == (Qt::AlignLeft | Qt::AlignVCenter)
        && frameWidth() == 0 && frameShape() == QFrame::NoFrame && margin() == 0 && indent() < 0 && !buddy()
        && pixmap().isNull();
}

bool ShapedLineLabel::textFits(const QString& text) const
{
    return !text.isEmpty() && shapedLineCharsFit(text) && !text.isRightToLeft();
}

QSize ShapedLineLabel::sizeHint() const
{
    ensurePolished();
    const QString shown = text();
    if (!isOneLine() || !textFits(shown))
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    if (!_measured || _measured->text != shown || _measured->font != font() || _measured->margins != margins
        || _measured->minimum != minimumSize()) {
        // QLabel's own measure of an unwrapped left-aligned line, made once: its hints for
        // any width are that line's box.
        const int width = 2000 - (margins.left() + margins.right());
        const QRect box = fontMetrics().boundingRect(0, 0, width, 2000, Qt::AlignLeft | Qt::TextExpandTabs, shown);
        const QSize size = (box.size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()))
                               .expandedTo(minimumSize());
        _measured = MeasuredSize{shown, font(), margins, minimumSize(), size};
    }
    return _measured->size;
}

QSize ShapedLineLabel::minimumSizeHint() const
{
    ensurePolished();
    if (!isOneLine() || !textFits(text()))
        return QLabel::minimumSizeHint();
    return sizeHint();
}

std::optional<double> ShapedLineLabel::advance(const QString& text) const
{
    if (!isOneLine() || !textFits(text))
        return std::nullopt;
    // Polishing may still change the font the paint holds.
    ensurePolished();
    return _lines->advance(QFont(font(), this), logicalDpiY(), text);
}

void ShapedLineLabel::paintEvent(QPaintEvent* event)
{
    const QString shown = text();
    // The kit's style draws a label's text as one drawText in the foreground role's brush;
    // another style, or one from a style sheet, may draw it otherwise.
    const bool kitStyle = qstrcmp(style()->metaObject()->className(), "QFusionStyle") == 0;
    if (!kitStyle || !isOneLine() || !textFits(shown) || layoutDirection() != Qt::LeftToRight) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    // QLabel forces the direction of text that is not right to left.
    painter.setLayoutDirection(Qt::LeftToRight);
    _lines->draw(painter, QRectF(contentsRect()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace tolvik
