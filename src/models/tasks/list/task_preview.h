#pragma once

#include <QString>

namespace tolvik {

// One line of plain text from a Markdown description: images dropped, links by their text,
// heading, quote, list, emphasis and code marks gone, white space collapsed. Empty when
// nothing readable is left.
QString taskPreviewText(const QString& description);

} // namespace tolvik
