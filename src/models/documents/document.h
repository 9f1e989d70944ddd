#pragma once

#include <QString>

namespace tolvik {

// A document as the documents feature hands it to others; only what they use
// so far.
struct Document
{
    QString id;
    QString title;
    QString content; // Markdown
    bool operator==(const Document&) const = default;
};

} // namespace tolvik
