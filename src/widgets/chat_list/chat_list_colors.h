#pragma once

#include <QColor>

namespace tolvik {

// The fill of the chat list's active row; the selected tree row uses it too.
QColor chatListActiveFill();

} // namespace tolvik
