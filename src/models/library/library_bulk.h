#pragma once

#include <QString>

namespace tolvik {

enum class LibraryBulkAction { archive, trash };

// "1 document", "N documents".
QString libraryDocumentCount(int count);
// The one message of a bulk run over `total` pages of which `failures` failed.
QString libraryBulkMessage(LibraryBulkAction action, int total, int failures);
// "1 document" or "N documents": what the move panel names the selection.
inline QString libraryBulkMoveLabel(int count) { return libraryDocumentCount(count); }

} // namespace tolvik
