#include "widgets/chat/composer/composer_field.h"

#include "widgets/display/row_text_lines.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

namespace tolvik {
namespace {

bool composerHintCharsFit(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == 0x2028 || u == 0x2029)
            return false;
    }
    return !text.isEmpty();
}

// Nothing of an empty document is drawn without focus when its frame and block carry no
// background or border of their own.
bool composerDocumentDrawsNothing(const QTextDocument& document)
{
    if (!document.isEmpty())
        return false;
    const QTextFrameFormat frame = document.rootFrame()->frameFormat();
    if (frame.hasProperty(QTextFormat::BackgroundBrush) || frame.border() > 0)
        return false;
    const QTextBlock block = document.begin();
    return !block.isValid() || !block.blockFormat().hasProperty(QTextFormat::BackgroundBrush);
}

// Its first strongly directed letter reads left to right: laid out left to right or in the
// painter's automatic direction, it is the same line.
bool composerHintStartsLeftToRight(const QString& text)
{
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirL: return true;
        case QChar::DirR:
        case QChar::DirAL: return false;
        default: break;
        }
    }
    return false;
}

} // namespace

ComposerField::ComposerField(QWidget* parent) : AtomTextEdit(parent), _hintLines(std::make_unique<RowTextLines>(4))
{
}

ComposerField::~ComposerField() = default;

bool ComposerField::drawsKeptHint() const
{
    const QString hint = placeholderText();
    const QPalette& colours = palette();
    const QColor active = colours.color(QPalette::Active, QPalette::PlaceholderText);
    return !hasFocus() && composerHintCharsFit(hint) && composerHintStartsLeftToRight(hint)
        && layoutDirection() == Qt::LeftToRight
        && composerDocumentDrawsNothing(*document()) && horizontalScrollBar()->value() == 0
        && verticalScrollBar()->value() == 0 && active == colours.color(QPalette::Inactive, QPalette::PlaceholderText)
        && active == colours.color(QPalette::Disabled, QPalette::PlaceholderText);
}

void ComposerField::paintEvent(QPaintEvent* event)
{
    if (!drawsKeptHint()) {
        AtomTextEdit::paintEvent(event);
        return;
    }
    QWidget* area = viewport();
    QPainter painter(area);
    const QString hint = placeholderText();
    const int margin = int(document()->documentMargin());
    const QRect box = area->rect().adjusted(margin, margin, -margin, -margin);
    painter.setPen(palette().color(QPalette::Active, QPalette::PlaceholderText));
    // The text edit wraps its hint: drawn as one kept line only while it fits with room to spare.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    painter.setLayoutDirection(Qt::LeftToRight);
    const std::optional<double> advance = _hintLines->advance(painter.font(), area->logicalDpiY(), hint);
    if (!advance || *advance >= box.width() - 1) {
        painter.setLayoutDirection(direction);
        painter.drawText(box, Qt::AlignTop | Qt::TextWordWrap, hint);
        return;
    }
    _hintLines->draw(painter, QRectF(box), Qt::AlignTop, hint);
}

} // namespace tolvik
