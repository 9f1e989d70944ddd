#pragma once

#include <QString>

#include <functional>

namespace tolvik {

// Puts text on the system clipboard; false when the platform refused.
bool copyTextToClipboard(const QString& text);
// Replaces the clipboard (tests); an empty function restores the system's.
void setClipboardWriter(std::function<bool(const QString&)> writer);

} // namespace tolvik
