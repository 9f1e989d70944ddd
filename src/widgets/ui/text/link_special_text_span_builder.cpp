#include "widgets/ui/text/link_special_text_span_builder.h"

#include "core/theme/theme_controller.h"

#include <QFont>

#include <algorithm>

namespace tolvik {

namespace {

constexpr qreal kLinkSpanDefaultPointSize = 15;

QTextCharFormat linkSpanAtomBase(const QString& text, qsizetype start, qsizetype end, const QTextCharFormat& style)
{
    QTextCharFormat format = style;
    format.setObjectType(LinkSpecialTextSpanBuilder::kObjectType);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    format.setProperty(LinkSpecialTextSpanBuilder::SourceText, text.mid(start, end - start));
    format.setProperty(LinkSpecialTextSpanBuilder::SourceStart, qlonglong(start));
    return format;
}

} // namespace

LinkSpecialTextSpanBuilder::LinkSpecialTextSpanBuilder(QTextCharFormat linkStyle, QColor mentionColor,
                                                       qreal maxAtomWidth, bool ellipsize)
    : _linkStyle(std::move(linkStyle)), _mentionColor(std::move(mentionColor)), _maxAtomWidth(maxAtomWidth),
      _ellipsize(ellipsize)
{
}

qreal LinkSpecialTextSpanBuilder::composerMaxAtomWidth(int windowWidth)
{
    if (windowWidth >= 768)
        return kNoLimit;
    return std::clamp(windowWidth * 0.55, 140.0, 260.0);
}

LinkSpecialTextSpanBuilder LinkSpecialTextSpanBuilder::primary()
{
    const QColor primary = currentTokens().color(ColorRole::Accent);
    QTextCharFormat link;
    link.setForeground(primary);
    return LinkSpecialTextSpanBuilder(link, primary);
}

LinkSpecialTextSpanBuilder LinkSpecialTextSpanBuilder::forComposer(int windowWidth)
{
    LinkSpecialTextSpanBuilder builder = primary();
    builder._maxAtomWidth = composerMaxAtomWidth(windowWidth);
    return builder;
}

bool LinkSpecialTextSpanBuilder::differsOnlyInLimits(const LinkSpecialTextSpanBuilder& other) const
{
    return _linkStyle == other._linkStyle && _mentionColor == other._mentionColor;
}

QList<AtomSpanPiece> LinkSpecialTextSpanBuilder::build(const QString& text, const QTextCharFormat& style) const
{
    const QList<InlineAtom> atoms = findInlineAtoms(text);
    if (atoms.isEmpty())
        return {AtomSpanPiece{text, style}};
    QList<AtomSpanPiece> pieces;
    qsizetype position = 0;
    for (const InlineAtom& atom : atoms) {
        if (atom.start > position)
            pieces.append({text.mid(position, atom.start - position), style});
        const QTextCharFormat format = atom.link ? buildLink(text, *atom.link, style) : buildMention(text, atom, style);
        pieces.append({QString(QChar::ObjectReplacementCharacter), format});
        position = atom.end;
    }
    if (position < text.size())
        pieces.append({text.mid(position), style});
    return pieces;
}

QTextCharFormat LinkSpecialTextSpanBuilder::buildMention(const QString& text, const InlineAtom& atom,
                                                         const QTextCharFormat& style) const
{
    QTextCharFormat format = linkSpanAtomBase(text, atom.start, atom.end, style);
    // One below the field's size, in whichever unit the field's font gives it.
    if (style.fontPointSize() > 0)
        format.setFontPointSize(style.fontPointSize() - 1);
    else if (style.intProperty(QTextFormat::FontPixelSize) > 0)
        format.setProperty(QTextFormat::FontPixelSize, style.intProperty(QTextFormat::FontPixelSize) - 1);
    else
        format.setFontPointSize(kLinkSpanDefaultPointSize - 1);
    format.setFontWeight(QFont::DemiBold);
    format.setForeground(_mentionColor);
    QColor chip = _mentionColor;
    chip.setAlphaF(0.12);
    format.setProperty(ChipColor, chip);
    format.setProperty(Label, atom.label);
    format.setProperty(IsLink, false);
    return format;
}

QTextCharFormat LinkSpecialTextSpanBuilder::buildLink(const QString& text, const InlineLink& link,
                                                      const QTextCharFormat& style) const
{
    QTextCharFormat format = linkSpanAtomBase(text, link.start, link.end, style);
    format.merge(_linkStyle);
    format.setFontUnderline(true);
    format.setProperty(Label, link.label.isEmpty() ? link.url : link.label);
    format.setProperty(IsLink, true);
    return format;
}

} // namespace tolvik
