#pragma once

#include "providers/state/hooks_holder.h"
#include "providers/state/provider.h"

#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

// What links need of the window's document panes; the documents feature and
// the library install the functions. Unset: a document opens by its location
// and there is no secondary pane to close.
struct DocumentLinkHooks
{
    // Opens the document in the primary document pane; false when it could not.
    std::function<bool(const QString& documentId)> openLibraryDocument;
    std::function<void()> closeSecondary;
};

using DocumentLinkHooksHolder = HooksHolder<DocumentLinkHooks>;

inline const Provider<DocumentLinkHooksHolder> documentLinkHooksProvider{
    "documentLinkHooksProvider", [](StateContainer&) { return std::make_unique<DocumentLinkHooksHolder>(); }};

} // namespace tolvik
