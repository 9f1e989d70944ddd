#pragma once

#include "core/chat/entity_mention.h"
#include "core/text/inline_links.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A stretch of message text a text field shows as one unit: an inline link,
// a task or document token, or another mention token. Offsets are UTF-16
// code units of the text, end exclusive.
struct InlineAtom
{
    qsizetype start = 0;
    qsizetype end = 0;
    std::optional<InlineLink> link; // set for a link
    QString label;                  // what a mention or entity shows

    bool isLink() const { return link.has_value(); }
    bool operator==(const InlineAtom&) const = default;
};

// The atoms of a text in order; of two that overlap the one starting first
// is kept. Entities read "<icon> @<title or id>" (entityTypeIcon), other tokens "@<label>".
QList<InlineAtom> findInlineAtoms(const QString& text);

} // namespace tolvik
