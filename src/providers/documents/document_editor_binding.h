#pragma once

#include "models/documents/document.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace tolvik {

class AccountSession;
class DocumentEditorFlushes;
class DocumentEditorSession;
class StateContainer;
struct CachedDocumentAccess;

// The window's editor session of `document` for the signed-in user, shared with the other panes
// showing it: saves go through DocumentActions (hooks off), the online test reads connectivity,
// and while edits wait offline the open entry stays marked changed. None while signed out.
DocumentEditorSession* openDocumentEditorSession(StateContainer& window, const Document& document,
                                                 std::optional<QString> baseContentSha256);
// Among `document` and its copies in the primary pane, the secondary pane and the documents list
// (looked at in that order), the one changed last; a copy wins only when strictly newer.
Document freshestDocumentCopy(StateContainer& window, const Document& document);
// The page's session: a new one starts from the freshest copy, its editor Markdown and its hash
// (else the SHA-256 of its content). None while signed out.
DocumentEditorSession* openDocumentPageSession(StateContainer& window, const Document& document);
// The account's open-page registry (the draft replay skips its documents).
DocumentEditorFlushes& documentEditorFlushesOf(AccountSession& account);
// The user's last known right to a document on this device; none when never stored.
[[nodiscard]] QCoro::Task<std::optional<CachedDocumentAccess>> cachedDocumentAccess(AccountSession& account,
                                                                                  QString documentId);
[[nodiscard]] QCoro::Task<void> cacheDocumentAccess(AccountSession& account, QString documentId,
                                                    CachedDocumentAccess access);
// Gives up one pane's use; the last one disposes the session and, when it saved text, runs the
// content hooks once on the last saved copy with the final text. True when it was the last.
[[nodiscard]] QCoro::Task<bool> closeDocumentEditorSession(StateContainer& window, DocumentEditorSession& session);

} // namespace tolvik
