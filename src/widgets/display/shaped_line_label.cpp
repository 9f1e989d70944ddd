#include "widgets/display/shaped_line_label.h"

#include "widgets/display/row_text_lines.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QRegularExpression>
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

// Whether no rule of `sheet` can reach a label: each selector's last part names a type that
// is none of a label's classes. A rule without a type (an id, a property, a bare state) might.
bool shapedLineSheetSparesLabels(const QString& sheet)
{
    static const QStringList kLabelTypes = {QStringLiteral("QLabel"), QStringLiteral("QFrame"), QStringLiteral("QWidget"),
                                            QStringLiteral("QObject"), QStringLiteral("*")};
    QString text = sheet;
    for (qsizetype from = text.indexOf(QStringLiteral("/*")); from >= 0; from = text.indexOf(QStringLiteral("/*"))) {
        const qsizetype to = text.indexOf(QStringLiteral("*/"), from + 2);
        text.remove(from, to < 0 ? text.size() - from : to + 2 - from);
    }
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'{', at);
        if (open < 0)
            return text.mid(at).trimmed().isEmpty();
        const QString selectors = text.mid(at, open - at);
        for (const QString& selector : selectors.split(u',')) {
            const QStringList parts = selector.simplified().split(QRegularExpression(QStringLiteral("[\\s>+~]+")),
                                                                  Qt::SkipEmptyParts);
            if (parts.isEmpty())
                return false;
            const QString& last = parts.back();
            qsizetype end = 0;
            const auto typeChar = [&last](qsizetype i) {
                const QChar c = last.at(i);
                return c.isLetterOrNumber() || c == u'_' || c == u'*'
                    || (c == u':' && i + 1 < last.size() && last.at(i + 1) == u':');
            };
            while (end < last.size() && typeChar(end))
                end += last.at(end) == u':' ? 2 : 1;
            const QString type = last.left(end).section(QStringLiteral("::"), -1);
            if (type.isEmpty() || kLabelTypes.contains(type) || type.endsWith(QStringLiteral("Label")))
                return false;
        }
        const qsizetype close = text.indexOf(u'}', open);
        if (close < 0)
            return false;
        at = close + 1;
    }
    return true;
}

// Whether the label's text is drawn as the kit's style draws it: one drawText in the
// foreground role's brush. Fusion does; a style sheet over it does for labels none of its
// rules reach (it hands their text to the style below).
bool shapedLineStyleFits(const QWidget& label)
{
    const char* name = label.style()->metaObject()->className();
    if (qstrcmp(name, "QFusionStyle") == 0)
        return true;
    if (qstrcmp(name, "QStyleSheetStyle") != 0)
        return false;
    // Per thread: sheets change with the theme only, and each is read once.
    thread_local QHash<QString, bool> spared;
    const auto spares = [](const QString& sheet) {
        if (sheet.isEmpty())
            return true;
        const auto it = spared.constFind(sheet);
        if (it != spared.cend())
            return *it;
        if (spared.size() > 16)
            spared.clear();
        return *spared.insert(sheet, shapedLineSheetSparesLabels(sheet));
    };
    if (!spares(qApp->styleSheet()))
        return false;
    for (const QWidget* widget = &label; widget; widget = widget->parentWidget())
        if (!spares(widget->styleSheet()))
            return false;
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
    if (!shapedLineStyleFits(*this) || !isOneLine() || !textFits(shown) || layoutDirection() != Qt::LeftToRight) {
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
