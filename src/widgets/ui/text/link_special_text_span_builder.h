#pragma once

#include "core/chat/inline_atoms.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

#include <limits>

namespace tolvik {

// One piece of a field's styled content: plain text in the field's style, or
// one atom (a single U+FFFC whose format carries the atom's label, its
// characters and its start offset).
struct AtomSpanPiece
{
    QString text;
    QTextCharFormat format;
};

// Styles mention tokens, entity tokens and inline links of a text field's
// text as atoms: small inline units that show a label while the field keeps
// the characters. Mentions and entities sit in a tinted chip; links are
// underlined labels.
class LinkSpecialTextSpanBuilder
{
public:
    static constexpr int kObjectType = QTextFormat::UserObject + 16;
    enum Property {
        SourceText = QTextFormat::UserProperty + 160, // the characters the atom stands for
        SourceStart,                                  // their offset in the field's text
        Label,
        IsLink,
        ChipColor,
    };
    static constexpr qreal kNoLimit = std::numeric_limits<qreal>::infinity();

    LinkSpecialTextSpanBuilder(QTextCharFormat linkStyle, QColor mentionColor, qreal maxAtomWidth = kNoLimit,
                               bool ellipsize = false);

    // The theme's primary colour for links and mentions; labels never cut.
    static LinkSpecialTextSpanBuilder primary();
    // The chat composer's: primary(), but under 768 points of
    // window width atoms may take 55 % of it, within 140 to 260.
    static LinkSpecialTextSpanBuilder forComposer(int windowWidth);
    static qreal composerMaxAtomWidth(int windowWidth);

    const QTextCharFormat& linkStyle() const { return _linkStyle; }
    const QColor& mentionColor() const { return _mentionColor; }
    qreal maxAtomWidth() const { return _maxAtomWidth; }
    bool ellipsize() const { return _ellipsize; }

    // Same look, other limits: a field re-lays its atoms out instead of redrawing them.
    bool differsOnlyInLimits(const LinkSpecialTextSpanBuilder& other) const;

    // The whole text in `style`, with an atom in place of every token and link.
    // The maximum width and ellipsis are the drawing field's (InlineAtomPainter).
    QList<AtomSpanPiece> build(const QString& text, const QTextCharFormat& style) const;
    QTextCharFormat buildMention(const QString& text, const InlineAtom& atom, const QTextCharFormat& style) const;
    QTextCharFormat buildLink(const QString& text, const InlineLink& link, const QTextCharFormat& style) const;

    bool operator==(const LinkSpecialTextSpanBuilder&) const = default;

private:
    QTextCharFormat _linkStyle;
    QColor _mentionColor;
    qreal _maxAtomWidth;
    bool _ellipsize;
};

} // namespace tolvik
