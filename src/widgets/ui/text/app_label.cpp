#include "widgets/ui/text/app_label.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

class SectionLabelAccessible : public QAccessibleWidget
{
public:
    explicit SectionLabelAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const SectionLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* sectionLabelAccessibleFactory(const QString&, QObject* object)
{
    if (auto* label = qobject_cast<SectionLabel*>(object))
        return new SectionLabelAccessible(label);
    return nullptr;
}

void sectionLabelInstallFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(sectionLabelAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// Lays the text out at `width`, wrapping at words or anywhere; returns the line count, or
// `enough` once that many lines are laid (the rest of a long text is never shaped).
int overflowLineCount(const QString& text, const QFont& font, double width, int enough)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(0.0, width));
        if (++lines >= enough)
            break;
    }
    layout.endLayout();
    return lines;
}

} // namespace

SectionLabel::SectionLabel(const QString& text, SectionLabelDensity density, std::optional<QColor> color,
                           QWidget* parent)
    : QWidget(parent), _text(text), _density(density), _color(color)
{
    sectionLabelInstallFactory();
    setObjectName(QStringLiteral("section-label"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QFont SectionLabel::labelFont() const
{
    const double size = _density == SectionLabelDensity::sidebar ? 10 : 12;
    TextStyle style = AppleTypography::role(600, size);
    style.letterSpacing = size * 0.05;
    return style.toFont();
}

QColor SectionLabel::labelColor() const
{
    return _color.value_or(currentTokens().ink(30));
}

QSize SectionLabel::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    return {int(std::ceil(fm.horizontalAdvance(displayText()))), int(std::ceil(fm.height()))};
}

QSize SectionLabel::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void drawTextInItsDirection(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment alignment,
                            const QString* paragraph)
{
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setTextDirection((paragraph ? *paragraph : text).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(box, text, option);
}

void SectionLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = labelFont();
    p.setFont(font);
    p.setPen(labelColor());
    drawTextInItsDirection(p, QRectF(rect()), QFontMetricsF(font).elidedText(displayText(), Qt::ElideRight, width()),
                           Qt::AlignLeft | Qt::AlignVCenter);
}

OverflowTooltipText::OverflowTooltipText(const QString& text, const QFont& font, int maxLines, const QString& tooltip,
                                         QWidget* parent)
    : QWidget(parent), _text(text), _font(font), _maxLines(std::max(1, maxLines)), _tooltip(tooltip)
{
    setObjectName(QStringLiteral("overflow-tooltip-text"));
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OverflowTooltipText::setText(const QString& text)
{
    _text = text;
    _linesCache.fill(LinesAtWidth{});
    _hint.reset();
    _breaks = -1;
    setAccessibleName(text);
    updateGeometry();
    updateTooltip();
    update();
}

void OverflowTooltipText::setText(const QString& text, const QString& tooltip)
{
    _tooltip = tooltip;
    setText(text);
}

void OverflowTooltipText::setColor(const QColor& color)
{
    _color = color;
    update();
}

bool OverflowTooltipText::fitsOnOneLine(double width) const
{
    // A text without breaks whose whole advance (measured once, for the size hint) fits with a
    // pixel to spare is one line: laying it out again for each width and paint would shape it
    // again each time, and a list's new rows shape most of their texts that way.
    if (_breaks < 0)
        _breaks = _text.contains(QLatin1Char('\n')) || _text.contains(QChar::LineSeparator)
                || _text.contains(QChar::ParagraphSeparator)
            ? 1
            : 0;
    return _breaks == 0 && sizeHint().width() + 1 <= width;
}

int OverflowTooltipText::linesAt(double width) const
{
    for (const LinesAtWidth& known : _linesCache) {
        if (known.width == width)
            return known.lines;
    }
    const int lines = fitsOnOneLine(width) ? 1 : overflowLineCount(_text, _font, width, _maxLines + 1);
    _linesCache[_linesCacheNext] = LinesAtWidth{width, lines};
    _linesCacheNext = (_linesCacheNext + 1) % _linesCache.size();
    return lines;
}

bool OverflowTooltipText::overflowsAt(double width) const
{
    return linesAt(width) > _maxLines;
}

QSize OverflowTooltipText::sizeHint() const
{
    // Layouts ask for it many times a pass; measuring means shaping the whole text.
    if (!_hint) {
        const QFontMetricsF fm(_font);
        _hint = QSize(int(std::ceil(fm.horizontalAdvance(_text))), int(std::ceil(fm.lineSpacing())));
    }
    return *_hint;
}

QSize OverflowTooltipText::minimumSizeHint() const
{
    return {0, int(std::ceil(QFontMetricsF(_font).lineSpacing()))};
}

int OverflowTooltipText::heightForWidth(int width) const
{
    const int lines = std::min(_maxLines, std::max(1, linesAt(width)));
    if (_lineSpacing < 0)
        _lineSpacing = QFontMetricsF(_font).lineSpacing();
    return int(std::ceil(_lineSpacing * lines));
}

void OverflowTooltipText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTooltip();
}

void OverflowTooltipText::updateTooltip()
{
    _cutOff = overflowsAt(width());
    setToolTip(_cutOff ? _tooltip : QString());
}

void OverflowTooltipText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(_font);
    p.setPen(_color.isValid() ? _color : currentTokens().ink(70));
    const QFontMetricsF fm(_font);
    // Each line in the text's own direction: a right-to-left title is cut, and ends, at its left.
    const auto drawLine = [&](double top, const QString& line) {
        drawTextInItsDirection(p, QRectF(0, top, width(), fm.lineSpacing()), line, Qt::AlignLeft | Qt::AlignTop, &_text);
    };
    if (fitsOnOneLine(width())) {
        // As the line loop below draws it: a last allowed line has its spaces simplified, and it
        // fits, so it needs no ellipsis.
        drawLine(0, _maxLines == 1 ? _text.simplified() : _text);
        return;
    }
    const double lineHeight = fm.lineSpacing();
    QTextLayout layout(_text, _font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (int i = 0; i < _maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        if (i == _maxLines - 1) {
            // The last allowed line takes the rest of the text, ended by an ellipsis.
            const QString rest = _text.mid(line.textStart()).simplified();
            drawLine(y, fm.elidedText(rest, Qt::ElideRight, width()));
            break;
        }
        drawLine(y, _text.mid(line.textStart(), line.textLength()));
        y += lineHeight;
    }
    layout.endLayout();
}

} // namespace tolvik
