#pragma once

#include "models/documents/document.h"

#include <qcoro/qcorotask.h>

namespace tolvik {

class DocumentActions;
class SnackBarHost;

inline constexpr const char* kDocumentTrashed = "Document moved to trash";
inline constexpr const char* kDocumentRestoreFailed = "Failed to restore document";

// Moves the document to the trash once the server agrees, then offers a 10 s undo in `host`;
// a refusal is shown for 4 s. True when it went to the trash: the caller then closes it.
[[nodiscard]] QCoro::Task<bool> trashDocumentWithUndo(SnackBarHost* host, DocumentActions& actions, Document document);

} // namespace tolvik
