#pragma once

#include <QString>

namespace tolvik {

// "<https://x.y/z>" (spaces allowed inside the brackets) becomes the bare
// address, everywhere in the text.
QString stripUrlBrackets(const QString& text);

} // namespace tolvik
